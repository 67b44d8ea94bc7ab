// Where the decoder and the notification codes take their names from: a header
// tree's index when there is one, else the built-in facts. Within the index,
// each set of constants falls back to the built-in facts on its own when the
// tree defines none of it, and says so.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "table/types.h"

struct HeaderIndex;

// A named number and where it is defined; file is empty for a built-in fact.
struct NamedNumber {
    std::string name;
    std::int64_t value = 0;
    std::string file;
    unsigned line = 0;
};

class MeaningNames {
public:
    // The built-in facts alone.
    static const MeaningNames& builtIn();
    // The names of an index (the one place that reads HeaderIndex: meaning/index_names.cpp).
    static MeaningNames fromIndex(const HeaderIndex& index);

    bool fromHeaders() const { return fromHeaders_; }

    struct Members {
        std::span<const NamedNumber> names;
        bool fromHeaders = false;
    };
    // The names of a constant set (see constant_sets.h), in the order defined.
    Members constants(std::string_view set) const;

    // Every notification name whose code is code (see codeMatches), in the
    // order defined, each name once; built-in when the headers define none.
    std::vector<const NamedNumber*> notificationsOf(std::uint32_t code) const;
    bool notificationsFromHeaders() const { return notificationsFromHeaders_; }

    // The message names of a number: the index's, in its order; built-in, the
    // packings' names for 32- or 16-bit Windows.
    std::vector<NamedNumber> messagesNumbered(WORD number, bool win16) const;
    // The message names equal to name, letter case ignored, with their numbers.
    std::vector<NamedNumber> messagesNamed(std::string_view name, bool win16) const;

private:
    MeaningNames() = default;
    static MeaningNames makeBuiltIn();

    bool fromHeaders_ = false;
    std::unordered_map<std::string, std::vector<NamedNumber>> sets_;
    std::vector<NamedNumber> notifications_;
    bool notificationsFromHeaders_ = false;
    std::vector<NamedNumber> messages_;  // the index's; empty for the built-in facts
    std::unordered_multimap<std::uint32_t, std::size_t> messagesByNumber_;
};

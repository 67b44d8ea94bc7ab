// Where the decoder and the notification codes take their names from: a header
// tree's index when there is one, else the built-in facts. Within the index,
// each set of constants falls back to the built-in facts on its own when the
// tree defines none of it, and says so.
//
// An index's names are gathered when first asked for, set by set (a decoding
// uses two or three of them), each once even when several threads ask at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/types.h"

class IndexView;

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
    // The names of an index, which must outlive them (the one place that reads
    // the index: meaning/index_names.cpp).
    static MeaningNames fromIndex(const IndexView& index);

    MeaningNames(MeaningNames&&) noexcept;
    MeaningNames& operator=(MeaningNames&&) noexcept;
    ~MeaningNames();

    bool fromHeaders() const { return index_ != nullptr; }

    struct Members {
        std::span<const NamedNumber> names;
        bool fromHeaders = false;
    };
    // The names of a constant set (see constant_sets.h), in the order defined.
    Members constants(std::string_view set) const;

    // Every notification name whose code is code (see codeMatches), in the
    // order defined, each name once; built-in when the headers define none.
    std::vector<NamedNumber> notificationsOf(std::uint32_t code) const;
    bool notificationsFromHeaders() const;

    // The message names of a number: the index's, in its order; built-in, the
    // packings' names for 32- or 16-bit Windows.
    std::vector<NamedNumber> messagesNumbered(WORD number, bool win16) const;
    // The message names equal to name, letter case ignored, with their numbers.
    std::vector<NamedNumber> messagesNamed(std::string_view name, bool win16) const;

private:
    MeaningNames();
    static MeaningNames makeBuiltIn();
    const std::vector<NamedNumber>& headerSet(std::size_t set) const;
    const std::vector<std::size_t>& headerNotifications() const;
    std::vector<NamedNumber> headerNotificationsOf(std::uint32_t code) const;

    const IndexView* index_ = nullptr;
    struct Facts;   // the built-in facts, set by set
    struct Lazy;    // an index's names, gathered when first asked for
    std::unique_ptr<Facts> facts_;
    std::unique_ptr<Lazy> lazy_;
};

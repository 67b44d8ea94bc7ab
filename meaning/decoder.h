// What a message's parameters mean: the packings of meaning/packings.cpp read
// field by field, with the names of their values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "meaning/decoded_field.h"
#include "meaning/meaning_names.h"
#include "meaning/window_classes.h"
#include "table/types.h"

struct DecodeContext {
    const WindowClass* windowClass = nullptr;  // names its families' first; WM_COMMAND's code by its family only
    bool win16 = false;                        // 16-bit Windows: its numbers and packings, a 16-bit wParam
    const MeaningNames* names = nullptr;       // null: the built-in facts
};

// The message's parameters, decoded as the first of the number's names (the
// class's first) that has a packing. Not decoded when none has.
DecodedParameters decodeParameters(WORD message, std::uint64_t wParam, std::uint64_t lParam,
                                   const DecodeContext& context);

// The same for a message known by name.
DecodedParameters decodeParametersOf(std::string_view message, std::uint64_t wParam, std::uint64_t lParam,
                                     const DecodeContext& context);

struct MessagePacking;

// One thread's memory for decoding message after message (a trace's lines):
// which packing each number decodes as, worked out once per number, class and
// Windows rather than from the number's names every time, and the fields of
// earlier decodings, whose strings are reused: each packing's own, so a trace
// that mixes messages with more fields and fewer reuses them as they are.
// Bounded whatever the input (the packings are the table's).
class DecodeScratch {
public:
    // Neither copied nor moved: it points into its own table of fields.
    DecodeScratch() = default;
    DecodeScratch(const DecodeScratch&) = delete;
    DecodeScratch& operator=(const DecodeScratch&) = delete;

    // The fields of out made spare and out made empty (not decoded).
    void recycle(DecodedParameters& out);
    // out's field after its first used ones, a spare one when there is one.
    DecodedField& fieldAfter(DecodedParameters& out, std::size_t used);
    // out's fields after its first used ones made spare.
    void keepFields(DecodedParameters& out, std::size_t used);

private:
    friend void decodeParametersInto(WORD, std::uint64_t, std::uint64_t, const DecodeContext&, DecodeScratch&,
                                     DecodedParameters&);
    struct Key {
        const WindowClass* windowClass;
        WORD number;
        bool win16;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<const void*>()(key.windowClass) ^ (std::size_t{key.number} << 1 | key.win16);
        }
    };
    const MeaningNames* names_ = nullptr;  // whose names the packings were found by
    std::unordered_map<Key, const MessagePacking*, KeyHash> packings_;  // null: none has a packing
    std::unordered_map<const MessagePacking*, std::vector<DecodedField>> fieldsOf_;
    std::vector<DecodedField>* lent_ = nullptr;  // whose fields the last result holds (swapped)
    std::vector<DecodedField> spare_;
};

// decodeParameters' answer written into out, reusing out's and scratch's
// memory: the same fields, for decoding many messages on one thread.
void decodeParametersInto(WORD message, std::uint64_t wParam, std::uint64_t lParam, const DecodeContext& context,
                          DecodeScratch& scratch, DecodedParameters& out);

// Whether the message has a packing in the context's Windows (16-bit or not).
bool hasPacking(std::string_view message, bool win16);

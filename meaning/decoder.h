// What a message's parameters mean: the packings of meaning/packings.cpp read
// field by field, with the names of their values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "meaning/decoded_field.h"
#include "meaning/meaning_names.h"
#include "meaning/packings.h"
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

// One thread's memory for decoding message after message (a trace's lines):
// which packing each number decodes as, worked out once per number, class and
// Windows rather than from the number's names every time, with what the
// packing's fields need (the fields, each field's constant set, found by
// name once, not on every line), the names of WM_COMMAND's codes, and the
// fields of earlier decodings, whose strings are reused: each packing's own,
// so a trace that mixes messages with more fields and fewer reuses them as
// they are. Bounded whatever the input (the packings are the table's).
class DecodeScratch {
public:
    // Neither copied nor moved: it points into its own table of fields.
    DecodeScratch() = default;
    DecodeScratch(const DecodeScratch&) = delete;
    DecodeScratch& operator=(const DecodeScratch&) = delete;

    // out made empty (not decoded): the fields a packing lent it go back to
    // the packing, its own ones are made spare.
    void recycle(DecodedParameters& out);
    // out's field after its first used ones, a spare one when there is one.
    DecodedField& fieldAfter(DecodedParameters& out, std::size_t used);
    // out's fields after its first used ones made spare.
    void keepFields(DecodedParameters& out, std::size_t used);

    // findWindowClass(name), the last few names asked for kept: a trace's
    // lines name a few classes, each many times.
    const WindowClass* windowClassNamed(std::string_view name);

    // What a number decodes as, in one set of names (see decodeParametersInto).
    struct Packing {
        const MessagePacking* message = nullptr;  // null: none of its names has a packing
        std::span<const PackedField> fields;
        std::vector<DecodedField>* lends = nullptr;  // the packing's fields to reuse
        // Each field's constant set, once asked for (by the field's place).
        std::vector<std::optional<MeaningNames::Members>> sets;
    };
    // WM_COMMAND's code's names as the decoder joins them for a class (null:
    // any class), and whether the headers gave them; commandNames says null
    // when they are not yet worked out.
    struct CommandNames {
        std::string joined;
        bool fromHeaders = false;
    };
    CommandNames* commandNames(std::uint32_t code, const WindowClass* windowClass);
    CommandNames& keepCommandNames(std::uint32_t code, const WindowClass* windowClass, CommandNames names);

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
    struct CommandKey {
        const WindowClass* windowClass;
        std::uint32_t code;
        bool operator==(const CommandKey&) const = default;
    };
    struct CommandKeyHash {
        std::size_t operator()(const CommandKey& key) const
        {
            return std::hash<const void*>()(key.windowClass) ^ std::size_t{key.code} * 0x9E3779B97F4A7C15u;
        }
    };

    const MeaningNames* names_ = nullptr;  // whose names the packings were found by
    std::unordered_map<Key, Packing, KeyHash> packings_;
    std::unordered_map<const MessagePacking*, std::vector<DecodedField>> fieldsOf_;
    std::unordered_map<CommandKey, CommandNames, CommandKeyHash> commandNames_;
    std::vector<DecodedField>* lent_ = nullptr;  // whose fields the last result holds (swapped)
    std::vector<DecodedField> spare_;
    struct NamedClass {
        std::string name;
        const WindowClass* windowClass = nullptr;
    };
    std::array<NamedClass, 8> classes_;
    std::size_t nClasses_ = 0;    // of classes_ in use
    std::size_t nextClass_ = 0;   // the one replaced next when all are
};

// decodeParameters' answer written into out, reusing out's and scratch's
// memory: the same fields, for decoding many messages on one thread.
void decodeParametersInto(WORD message, std::uint64_t wParam, std::uint64_t lParam, const DecodeContext& context,
                          DecodeScratch& scratch, DecodedParameters& out);

// Whether the message has a packing in the context's Windows (16-bit or not).
bool hasPacking(std::string_view message, bool win16);

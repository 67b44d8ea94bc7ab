// What a message's parameters mean: the packings of meaning/packings.cpp read
// field by field, with the names of their values.
#pragma once

#include <cstdint>
#include <string_view>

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

// Whether the message has a packing in the context's Windows (16-bit or not).
bool hasPacking(std::string_view message, bool win16);

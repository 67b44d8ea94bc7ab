// What the annotator asks about a message: its names and its parameters. The
// command line answers from the header index and the decoder; tests answer
// with fakes. Called from several threads at once, so every answer must come
// from state that no call changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "meaning/decoded_field.h"
#include "meaning/decoder.h"
#include "table/types.h"

struct RankedName {
    std::string name;
    bool ofClass = false;  // a name of a family the window's class uses
};

class MessageDescriber {
public:
    virtual ~MessageDescriber() = default;

    // Every name of number: with a class (not empty), the names of the
    // families the class uses first; otherwise in the sources' own order.
    virtual std::vector<RankedName> names(WORD number, std::string_view windowClass) const = 0;

    // The fields of number's parameters for a window of windowClass (empty:
    // none known); win16: the 16-bit packing. decoded is false when the
    // message has no known packing.
    virtual DecodedParameters decode(WORD number, std::uint64_t wParam, std::uint64_t lParam,
                                     std::string_view windowClass, bool win16) const = 0;

    // decode's answer written into out, reusing out's memory and scratch's
    // (one scratch per thread): for line after line of a trace.
    virtual void decodeInto(WORD number, std::uint64_t wParam, std::uint64_t lParam, std::string_view windowClass,
                            bool win16, DecodeScratch& /*scratch*/, DecodedParameters& out) const
    {
        out = decode(number, wParam, lParam, windowClass, win16);
    }
};

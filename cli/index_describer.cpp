/*
 * Answers an annotator's two questions about a traced message: which names its number has, and
 * what its parameters mean. Names come from the table and index lookups, ordered for the window
 * class the trace gives; decoding passes that class, the win16 flag and the constants' names to
 * the decoder as a context.
 */
#include "cli/index_describer.h"

#include <string_view>
#include <vector>

#include "meaning/decoder.h"
#include "meaning/window_classes.h"

namespace {

// A class the trace names that we do not know ranks nothing.
const WindowClass* classNamed(std::string_view windowClass)
{
    return windowClass.empty() ? nullptr : findWindowClass(windowClass);
}

}  // namespace

std::vector<RankedName> IndexDescriber::names(WORD number, std::string_view windowClass) const
{
    const WindowClass* known = classNamed(windowClass);
    std::vector<RankedName> ranked;
    // namesOfNumber has already ranked by the class in sources_; this ranks again by the traced
    // class, and an unknown one leaves that order alone.
    for (FoundMessage& found : rankedByClass(namesOfNumber(sources_, number), known)) {
        // Must be worked out before the next line moves the name away.
        const bool ofClass = known != nullptr && classUsesName(*known, found.name);
        ranked.push_back({std::move(found.name), ofClass});
    }
    return ranked;
}

namespace {

DecodeContext contextOf(std::string_view windowClass, bool win16, const MeaningNames& names)
{
    DecodeContext context;
    context.windowClass = classNamed(windowClass);
    context.win16 = win16;
    // Only a pointer is stored, so names must outlive the context.
    context.names = &names;
    return context;
}

}  // namespace

DecodedParameters IndexDescriber::decode(WORD number, std::uint64_t wParam, std::uint64_t lParam,
                                         std::string_view windowClass, bool win16) const
{
    return decodeParameters(number, wParam, lParam, contextOf(windowClass, win16, names_));
}

void IndexDescriber::decodeInto(WORD number, std::uint64_t wParam, std::uint64_t lParam, std::string_view windowClass,
                                bool win16, DecodeScratch& scratch, DecodedParameters& out) const
{
    // The scratch keeps the classes a trace names: no look through the table of classes per line.
    DecodeContext context;
    context.windowClass = windowClass.empty() ? nullptr : scratch.windowClassNamed(windowClass);
    context.win16 = win16;
    context.names = &names_;
    decodeParametersInto(number, wParam, lParam, context, scratch, out);
}

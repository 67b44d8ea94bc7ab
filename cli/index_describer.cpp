#include "cli/index_describer.h"

std::vector<RankedName> IndexDescriber::names(WORD number, std::string_view windowClass) const
{
    // CONNECT THE DECODER HERE (ranking): the meaning room's ranking of a
    // number's names by window class goes here; until then the names keep
    // -a's order (the table's first) and none is marked as the class's.
    static_cast<void>(windowClass);
    std::vector<RankedName> ranked;
    for (FoundMessage& found : namesOfNumber(sources_, number))
        ranked.push_back({std::move(found.name), false});
    return ranked;
}

DecodedParameters IndexDescriber::decode(WORD number, std::uint64_t wParam, std::uint64_t lParam,
                                         std::string_view windowClass, bool win16) const
{
    // CONNECT THE DECODER HERE (parameters): return
    //   decodeParameters(number, wParam, lParam, DecodeContext{...windowClass, win16, the index...});
    // until then no message has a known packing.
    static_cast<void>(number);
    static_cast<void>(wParam);
    static_cast<void>(lParam);
    static_cast<void>(windowClass);
    static_cast<void>(win16);
    return {};
}

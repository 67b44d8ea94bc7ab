// The annotator's questions answered from the message table and the header
// index, as -a answers them.
#pragma once

#include "cli/index_lookups.h"
#include "trace/message_describer.h"

class IndexDescriber : public MessageDescriber {
public:
    explicit IndexDescriber(const MessageSources& sources) : sources_(sources) {}

    std::vector<RankedName> names(WORD number, std::string_view windowClass) const override;
    DecodedParameters decode(WORD number, std::uint64_t wParam, std::uint64_t lParam, std::string_view windowClass,
                             bool win16) const override;

private:
    const MessageSources& sources_;
};

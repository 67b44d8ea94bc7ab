// The annotator's questions answered from the message table and the header
// index, as -a answers them, and the decoder of what a message means.
#pragma once

#include "cli/index_lookups.h"
#include "meaning/meaning_names.h"
#include "trace/message_describer.h"

class IndexDescriber : public MessageDescriber {
public:
    // names: the constants' names the decoder uses (the index's, or the
    // built-in facts); both must outlive the describer.
    IndexDescriber(const MessageSources& sources, const MeaningNames& names) : sources_(sources), names_(names) {}

    std::vector<RankedName> names(WORD number, std::string_view windowClass) const override;
    DecodedParameters decode(WORD number, std::uint64_t wParam, std::uint64_t lParam, std::string_view windowClass,
                             bool win16) const override;
    void decodeInto(WORD number, std::uint64_t wParam, std::uint64_t lParam, std::string_view windowClass,
                    bool win16, DecodeScratch& scratch, DecodedParameters& out) const override;

private:
    const MessageSources& sources_;
    const MeaningNames& names_;
};

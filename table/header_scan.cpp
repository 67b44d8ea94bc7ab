#include "table/header_scan.h"

#include <memory>
#include <utility>

#include "table/header_search.h"
#include "table/messages.h"
#include "table/piece_match.h"
#include "table/text_reader.h"
#include "table/word_map.h"

namespace {

// Files msgType + name under a number; a later line with the same number wins.
// A header defines its numbers again and again while the table's 17 chains
// grow long, so the records this scan has filed are remembered by number, and
// a repeated number gets its new text in place: the same table as replacing
// the record, without a chain walk or an allocation per line.
class Filer {
public:
    explicit Filer(CMapWordToOb& map)
        : map_(map), filed_(new CMessages*[0x10000]()), startedEmpty_(map.IsEmpty())
    {
    }

    void file(WORD id, std::string_view name)
    {
        CMessages*& record = filed_[id];
        if (record == nullptr && !startedEmpty_) {
            CObject* existing = nullptr;
            if (map_.Lookup(id, existing))
                record = dynamic_cast<CMessages*>(existing);
        }
        if (record != nullptr) {
            setText(*record, name);
            return;
        }
        auto fresh = std::make_unique<CMessages>();
        setText(*fresh, name);
        CMessages* filed = fresh.get();
        map_.SetAt(id, std::move(fresh));
        record = filed;
    }

private:
    static void setText(CMessages& record, std::string_view name)
    {
        record.messageText.assign(msgType);
        record.messageText.append(name);
    }

    CMapWordToOb& map_;
    std::unique_ptr<CMessages*[]> filed_;  // by number: the record in map_, once known
    bool startedEmpty_;                    // then every record in map_ is in filed_
};

}  // namespace

int buildMap(CMapWordToOb& map, ScanServices& services)
{
    const std::optional<std::string> hdrName = findHeader(services);
    if (!hdrName) {
        services.warn("Cannot Find File.", "Msg Scout", MB_OK_ICONEXCLAMATION);
        return 0;
    }
    const std::unique_ptr<ByteSource> header = services.openForReading(*hdrName);
    if (!header) {
        services.trace("File could not be opened ");
        return 0;
    }

    TextReader reader(*header);
    Filer filer(map);
    std::string_view piece;
    // Only a piece that begins with '#' can match, and most lines of a header
    // do not.
    while (reader.nextPieceStartingWith('#', piece)) {
        const PieceMatch match = matchPiece(piece, msgType);
        if (match.count == 2)
            filer.file(match.messageId, match.name);
    }
    return 1;
}

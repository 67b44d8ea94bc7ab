#include "table/header_scan.h"

#include <utility>

#include "table/header_search.h"
#include "table/messages.h"
#include "table/piece_match.h"
#include "table/text_reader.h"
#include "table/word_map.h"

namespace {

// Files msgType + name under id; a later line with the same number wins. A
// record already filed under id is given the new text in place, which leaves
// the same table as replacing it and spares an allocation per repeated number.
void fileMessage(CMapWordToOb& map, WORD id, std::string_view name)
{
    CObject* existing = nullptr;
    if (map.Lookup(id, existing)) {
        if (auto* record = dynamic_cast<CMessages*>(existing)) {
            record->messageText.assign(msgType);
            record->messageText.append(name);
            return;
        }
    }
    auto record = std::make_unique<CMessages>();
    record->messageText.reserve(msgType.size() + name.size());
    record->messageText.assign(msgType);
    record->messageText.append(name);
    map.SetAt(id, std::move(record));
}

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
    std::string_view piece;
    while (reader.nextPiece(piece)) {
        if (piece.front() != '#')  // most lines of a header go no further
            continue;
        const PieceMatch match = matchPiece(piece, msgType);
        if (match.count == 2)
            fileMessage(map, match.messageId, match.name);
    }
    return 1;
}

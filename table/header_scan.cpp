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
// A header defines its numbers again and again, so a number the table already
// holds gets its new text in the record it has: the same table as replacing the
// record, without an allocation per line.
void file(CMapWordToOb& map, WORD id, std::string_view name)
{
    CObject* existing = nullptr;
    if (map.Lookup(id, existing) && existing->GetRuntimeClass() == &CMessages::classCMessages) {
        auto* record = static_cast<CMessages*>(existing);
        record->messageText.assign(msgType);
        record->messageText.append(name);
        return;
    }
    auto fresh = std::make_unique<CMessages>();
    fresh->messageText.reserve(msgType.size() + name.size());
    fresh->messageText.assign(msgType);
    fresh->messageText.append(name);
    map.SetAt(id, std::move(fresh));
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
    // Only a piece that begins with '#' can match, and most lines of a header
    // do not.
    while (reader.nextPieceStartingWith('#', piece)) {
        const PieceMatch match = matchPiece(piece, msgType);
        if (match.count == 2)
            file(map, match.messageId, match.name);
    }
    return 1;
}

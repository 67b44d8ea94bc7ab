#include "cli/lookups.h"

#include <ostream>

#include "cli/escape.h"
#include "cli/message_range.h"
#include "cli/number_notes.h"
#include "table/header_scan.h"
#include "table/message_id.h"
#include "table/messages.h"
#include "table/rows.h"
#include "table/word_map.h"

namespace {

void printRow(std::ostream& out, std::string_view row) { out << escapeRow(row) << '\n'; }

}  // namespace

std::optional<WORD> readNumberOperand(std::string_view text, bool decimal, std::ostream& err)
{
    const std::optional<WORD> id = parseMessageId(text, decimal);
    if (!id) {
        err << "msgscout: " << quoted(text) << ": Invalid Message Id. " << invalidEntryReason(text, decimal) << '\n';
        return std::nullopt;
    }
    if (const std::string note = ignoredTextNote(text, decimal); !note.empty())
        err << "msgscout: " << quoted(text) << ": " << note << '\n';
    return id;
}

void reportNumberNotFound(WORD id, std::ostream& err)
{
    err << "msgscout: " << hexNumber(id) << ": Message Not Found! (" << describeRange(id) << ")\n";
}

Outcome lookUpNumber(const CMapWordToOb& map, std::string_view text, bool decimal, std::ostream& out,
                     std::ostream& err)
{
    const std::optional<WORD> id = readNumberOperand(text, decimal, err);
    if (!id)
        return Outcome::invalid;
    if (const CMessages* pMessage = LookupMessage(map, *id)) {
        printRow(out, formatRow(pMessage->messageText, *id));
        return Outcome::found;
    }
    reportNumberNotFound(*id, err);
    return Outcome::unknown;
}

void listTable(const CMapWordToOb& map, std::ostream& out)
{
    // The rows go out in pieces of about 64 KiB: a stream insertion per row
    // cost more than sorting them.
    constexpr std::size_t nPiece = 64 * 1024;
    std::string piece;
    piece.reserve(nPiece + 256);
    forEachSortedRow(map, [&out, &piece](std::string_view row) {
        appendEscapedRow(piece, row);
        piece += '\n';
        if (piece.size() >= nPiece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            piece.clear();
        }
    });
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

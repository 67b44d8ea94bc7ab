/*
 * Answers a number with its row and writes out the whole table, from either the map or a span of
 * message views. The two number lookups share one path: the text is read, a find callback is asked
 * for the name, and the row goes to out or a problem line to err. The listings hand a row-taking
 * callback to a sorted walk of the messages, and the rows are gathered into large pieces before
 * they reach the stream. The threaded listing differs: it builds one text per sorted run and
 * writes the texts afterwards in run order.
 */
#include "cli/lookups.h"

#include <ostream>

#include "cli/escape.h"
#include "cli/message_range.h"
#include "cli/number_notes.h"
#include "table/header_scan.h"
#include "table/message_id.h"
#include "table/messages.h"
#include "table/rows.h"
#include "table/sorted_runs.h"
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
    // The note is no failure: the id is still returned, and the caller cannot tell from the result
    // that part of the text was ignored.
    if (const std::string note = ignoredTextNote(text, decimal); !note.empty())
        err << "msgscout: " << quoted(text) << ": " << note << '\n';
    return id;
}

void reportNumberNotFound(WORD id, std::ostream& err)
{
    err << "msgscout: " << hexNumber(id) << ": Message Not Found! (" << describeRange(id) << ")\n";
}

namespace {

// Find takes the WORD and gives its name, or nullopt when the table has no such number. The name
// is a view, so the text behind it must last until the row is printed.
template <class Find>
Outcome lookUpWith(Find&& find, std::string_view text, bool decimal, std::ostream& out, std::ostream& err)
{
    const std::optional<WORD> id = readNumberOperand(text, decimal, err);
    if (!id)
        return Outcome::invalid;
    if (const std::optional<std::string_view> name = find(*id)) {
        printRow(out, formatRow(*name, *id));
        return Outcome::found;
    }
    reportNumberNotFound(*id, err);
    return Outcome::unknown;
}

// The rows go out in pieces of about 64 KiB: a stream insertion per row cost
// more than sorting them. Each row is made straight into the piece.
template <class Sorted>
void listWith(Sorted&& forEachSorted, std::ostream& out)
{
    constexpr std::size_t nPiece = 64 * 1024;
    std::string piece;
    // The size is tested after a row is added, so a piece can pass the mark: 65530 bytes plus a
    // 20-byte row gives 65550, written whole. The 256 spare bytes hold such a row; a longer one
    // makes the string grow.
    piece.reserve(nPiece + 256);
    forEachSorted([&out, &piece](std::string_view name, WORD id) {
        appendEscapedRow(piece, name, id);
        piece += '\n';
        if (piece.size() >= nPiece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            piece.clear();
        }
    });
    // What is left after the last full piece is below 64 KiB and would be lost without this write.
    // With no rows it writes zero bytes.
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

}  // namespace

Outcome lookUpNumber(const CMapWordToOb& map, std::string_view text, bool decimal, std::ostream& out,
                     std::ostream& err)
{
    return lookUpWith(
        [&map](WORD id) -> std::optional<std::string_view> {
            if (const CMessages* pMessage = LookupMessage(map, id))
                return std::string_view(pMessage->messageText);
            return std::nullopt;
        },
        text, decimal, out, err);
}

Outcome lookUpNumber(std::span<const MessageView> messages, std::string_view text, bool decimal, std::ostream& out,
                     std::ostream& err)
{
    // A few numbers against one pass each: no index is worth building.
    return lookUpWith(
        [messages](WORD id) -> std::optional<std::string_view> {
            for (const MessageView& m : messages)
                if (m.id == id)
                    return m.name;
            return std::nullopt;
        },
        text, decimal, out, err);
}

void listTable(const CMapWordToOb& map, std::ostream& out)
{
    listWith([&map](auto&& take) { forEachSortedMessage(map, take); }, out);
}

void listTable(std::span<const MessageView> messages, std::span<const std::uint32_t> order, std::ostream& out)
{
    listWith([messages, order](auto&& take) { forEachMessageInOrder(messages, order, take); }, out);
}

void listTable(std::span<const MessageView> messages, std::ostream& out, unsigned threads)
{
    if (threads <= 1 || messages.size() < nMinMessagesForRuns) {
        listWith([messages](auto&& take) { forEachSortedMessage(messages, take); }, out);
        return;
    }
    // Each run's rows are made and escaped on the run's thread into a text
    // of their own; the texts are written in order once all are made.
    std::vector<std::string> texts(runsFor(threads));
    // Each call fills the text of its own run, so the threads share no string and need no lock.
    // The vector has its full size beforehand and must not be resized while they work.
    const std::size_t nRuns = sortInRuns(messages, threads, [&texts](std::size_t run, std::span<const MessageView> sorted) {
        std::string& text = texts[run];
        std::size_t size = 0;
        // The sum is a reservation, not a limit: 1000 names of 12 bytes reserve 1000 * 20 + 256 =
        // 20256 bytes, and escapes that lengthen a row just make the text grow.
        for (const MessageView& m : sorted)
            size += m.name.size() + 8;
        text.reserve(size + 256);
        for (const MessageView& m : sorted) {
            appendEscapedRow(text, m.name, m.id);
            text += '\n';
        }
    });
    // Run order is list order here, so the texts must go out by index, whichever thread ended
    // first.
    for (std::size_t run = 0; run < nRuns; ++run)
        out.write(texts[run].data(), static_cast<std::streamsize>(texts[run].size()));
}

/*
 * Adds names and decoded parameters to the message lines of a trace, taking input in two ways.
 * Bytes given to feed are cut into lines in order; partial_ carries an unfinished line to the next
 * call, a line too long to keep is streamed, and finish closes the last one. Whole lines can
 * instead go through annotateWholeLines, which writes only to the caller's chunk and cache, and
 * then be merged in input order. Both ways get a message's meaning from find, and registered_ must
 * change in input order, since a name applies to the lines after it.
 */
#include "trace/annotator.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A cache with more entries than this starts again: a trace may name any
// number of classes.
constexpr std::size_t nMaxCachedNames = 4096;

// A line's body and end: a CR before the LF belongs to the end.
std::pair<std::string_view, std::string_view> splitEnd(std::string_view line)
{
    if (line.ends_with("\r\n"))
        return {line.substr(0, line.size() - 2), line.substr(line.size() - 2)};
    if (line.ends_with('\n'))
        return {line.substr(0, line.size() - 1), line.substr(line.size() - 1)};
    return {line, {}};
}

// The first entry of a name stays, so the order of the calls decides its rank and its source.
void addOnce(std::vector<AnnotatedName>& names, AnnotatedName name)
{
    const bool known = std::any_of(names.begin(), names.end(), [&](const AnnotatedName& n) { return n.name == name.name; });
    if (!known)
        names.push_back(std::move(name));
}

}  // namespace

Annotator::Annotator(const MessageDescriber* describer, const LineWriter& writer, std::vector<UserName> userNames,
                     AnnotateSettings settings)
    : describer_(describer), writer_(writer), userNames_(std::move(userNames)), settings_(std::move(settings))
{
}

// The user's names first (they name their own program's messages), then the
// headers', ranked by the class.
const std::vector<AnnotatedName>& Annotator::namesOf(WORD number, std::string_view windowClass, NameCache& cache) const
{
    std::string& key = cache.key();
    // Two bytes of number, high first, then the class: 0x0111 with Edit gives 01 11 and the four
    // letters. The number's fixed width keeps two different pairs from sharing a key.
    key.resize(2 + windowClass.size());
    key[0] = static_cast<char>(number >> 8);
    key[1] = static_cast<char>(number & 0xFF);
    std::memcpy(key.data() + 2, windowClass.data(), windowClass.size());
    auto& entries = cache.entries();
    if (const auto it = entries.find(key); it != entries.end())
        return it->second;
    // Clearing destroys every cached list, so a reference returned earlier, and a finding's names
    // taken from it, may end with the next lookup in this cache. Growth of the map alone would
    // leave them valid.
    if (entries.size() >= nMaxCachedNames)
        entries.clear();
    std::vector<AnnotatedName> names;
    for (const UserName& user : userNames_)
        if (user.number == number)
            addOnce(names, {user.name, NameSource::user, false});
    for (RankedName& ranked : describer_->names(number, windowClass))
        addOnce(names, {std::move(ranked.name), NameSource::headers, ranked.ofClass});
    return entries.emplace(key, std::move(names)).first->second;
}

// Needs describer_ not null, which both callers test first. The finding holds views into the line,
// settings_, the cache or ownNames, so these must stay unchanged until the writer has run.
bool Annotator::find(const std::optional<RecognisedMessage>& found, LineFinding& finding,
                     std::vector<AnnotatedName>& ownNames, NameCache& cache, Registry* registry) const
{
    if (!found)
        return false;
    finding.message = *found;
    finding.windowClass = found->windowClass.empty() ? std::string_view(settings_.defaultClass) : found->windowClass;
    const std::vector<AnnotatedName>& names = namesOf(found->number, finding.windowClass, cache);
    finding.names = names;
    if (found->number >= 0xC000) {
        // A name the trace gives holds for the rest of the run.
        std::string given;
        if (!found->registeredName.empty()) {
            given = std::string(found->registeredName);
            if (registry != nullptr)
                (*registry)[found->number] = given;
        } else if (registry != nullptr) {
            if (const auto it = registry->find(found->number); it != registry->end())
                given = it->second;
        }
        if (!given.empty()) {
            // A separate list, because the cached one is shared with other lines. The trace's name
            // comes first: if the user's file gives the number the same name, it is listed once,
            // with source trace.
            ownNames.clear();
            ownNames.push_back({std::move(given), NameSource::trace, false});
            for (const AnnotatedName& name : names)
                addOnce(ownNames, name);
            finding.names = ownNames;
        }
    }
    // The finding is reused from line to line, so without the else branch fields decoded for an
    // earlier line could remain in it.
    if (found->wParam && found->lParam)
        describer_->decodeInto(found->number, *found->wParam, *found->lParam, finding.windowClass, settings_.win16,
                               cache.decodeScratch(), finding.decoded);
    else
        cache.decodeScratch().recycle(finding.decoded);
    return true;
}

void Annotator::annotateLine(std::string_view body, std::string_view end, std::string& out, NameCache& cache,
                             Registry* registry, Chunk* deferred) const
{
    if (describer_ == nullptr) {
        writer_.writeLine(body, end, nullptr, out);
        return;
    }
    const std::string_view head = body.substr(0, nMaxLineHead);
    LineFinding& finding = cache.finding();
    std::vector<AnnotatedName> ownNames;
    const std::optional<RecognisedMessage> message = recogniseLine(head, settings_.decimal);
    if (registry == nullptr) {
        if (message && message->number >= 0xC000) {
            if (message->registeredName.empty()) {
                // Its name may come from an earlier line: it waits for the merge.
                deferred->events.push_back({out.size(), std::string(body) + std::string(end), 0, {}});
                return;
            }
            // An event with an empty line only carries a name. A deferred line holds a message and
            // so is never empty, which lets merge tell the two apart.
            deferred->events.push_back({out.size(), {}, message->number, std::string(message->registeredName)});
        }
    }
    const bool found = find(message, finding, ownNames, cache, registry);
    if (body.size() <= nMaxLineHead) {
        writer_.writeLine(body, end, found ? &finding : nullptr, out);
    } else {
        // Whole in memory or streamed in pieces, a long line is written the same.
        writer_.writeLongPiece(body, out);
        writer_.writeLongEnd(head, end, found ? &finding : nullptr, out);
    }
}

void Annotator::annotateLines(std::string_view lines, std::string& out, NameCache& cache, Registry* registry,
                              Chunk* deferred) const
{
    while (!lines.empty()) {
        const std::size_t newline = lines.find('\n');
        const std::size_t length = newline == std::string_view::npos ? lines.size() : newline + 1;
        const auto [body, end] = splitEnd(lines.substr(0, length));
        annotateLine(body, end, out, cache, registry, deferred);
        lines.remove_prefix(length);
    }
}

// Neither reads nor writes registered_, so threads can run it side by side as long as each brings
// its own chunk and cache.
void Annotator::annotateWholeLines(std::string_view lines, Chunk& chunk, NameCache& cache) const
{
    chunk.clear();
    annotateLines(lines, chunk.out, cache, nullptr, &chunk);
}

void Annotator::merge(const Chunk& chunk, std::string& out)
{
    std::size_t from = 0;
    for (const Chunk::Event& event : chunk.events) {
        if (event.line.empty()) {
            registered_[event.number] = event.name;
            continue;
        }
        // With a line deferred at 40 in a chunk.out of 100 bytes, bytes 0 to 39 are copied, the
        // line is annotated behind them, and the last append adds 40 to 99.
        out.append(chunk.out, from, event.at - from);
        from = event.at;
        annotateLines(event.line, out, cache_, &registered_, nullptr);
    }
    out.append(chunk.out, from, std::string::npos);
}

bool Annotator::mergeNeedsNoCopy(const Chunk& chunk)
{
    for (const Chunk::Event& event : chunk.events) {
        if (!event.line.empty())
            return false;
        // Names before the first deferred line are stored even when the answer becomes false;
        // merge then stores the same ones again in the same order, so the result does not change.
        registered_[event.number] = event.name;
    }
    return true;
}

void Annotator::longPiece(std::string_view piece, std::string& out)
{
    if (longHead_.size() < nMaxLineHead)
        longHead_.append(piece.substr(0, nMaxLineHead - longHead_.size()));
    writer_.writeLongPiece(piece, out);
}

// bytes: the start of a line longer than nMaxLineHead, without its end.
void Annotator::startLongLine(std::string_view bytes, std::string& out)
{
    inLongLine_ = true;
    longHead_.clear();
    // A CR at the end of a piece may be the first half of the line end.
    heldCr_ = bytes.ends_with('\r');
    if (heldCr_)
        bytes.remove_suffix(1);
    longPiece(bytes, out);
}

// Takes the long line's bytes from the front of bytes, up to its end if it is there.
void Annotator::feedLongLine(std::string_view& bytes, std::string& out)
{
    const std::size_t newline = bytes.find('\n');
    std::string_view piece = bytes.substr(0, newline);
    bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
    // A held CR followed at once by LF is half of the line end. Before anything else it is an
    // ordinary byte and must be written ahead of this piece: a held CR, then x and LF, gives the
    // body CR x and the end LF.
    if (heldCr_ && !(newline != std::string_view::npos && piece.empty()))
        longPiece("\r", out);  // not the line end after all
    // With an empty piece the CR, if any, came in an earlier call; otherwise it is the piece's own
    // last byte.
    const bool crBeforeEnd = newline != std::string_view::npos && (piece.empty() ? heldCr_ : piece.ends_with('\r'));
    heldCr_ = false;
    if (newline == std::string_view::npos) {
        heldCr_ = piece.ends_with('\r');
        if (heldCr_)
            piece.remove_suffix(1);
        longPiece(piece, out);
        return;
    }
    if (!piece.empty() && crBeforeEnd)
        piece.remove_suffix(1);
    longPiece(piece, out);
    endLongLine(crBeforeEnd ? "\r\n" : "\n", out);
}

void Annotator::endLongLine(std::string_view end, std::string& out)
{
    inLongLine_ = false;
    if (describer_ == nullptr) {
        writer_.writeLongEnd(longHead_, end, nullptr, out);
    } else {
        LineFinding& finding = cache_.finding();
        std::vector<AnnotatedName> ownNames;
        const bool found = find(recogniseLine(longHead_, settings_.decimal), finding, ownNames, cache_, &registered_);
        writer_.writeLongEnd(longHead_, end, found ? &finding : nullptr, out);
    }
    // Cleared only after the writer has run, because the finding's views point into it.
    longHead_.clear();
}

void Annotator::feed(std::string_view bytes, std::string& out)
{
    while (!bytes.empty()) {
        if (inLongLine_) {
            feedLongLine(bytes, out);
            continue;
        }
        if (!partial_.empty()) {
            const std::size_t newline = bytes.find('\n');
            // The head is 65536 bytes. A partial line of 65537 may still be a full head and a CR,
            // so it is kept; at 65538 the body is too long whatever follows, and streaming starts.
            if (newline == std::string_view::npos) {
                // One byte more than the head may be the CR of a CR LF.
                if (partial_.size() + bytes.size() <= nMaxLineHead + 1) {
                    partial_.append(bytes);
                    return;
                }
                std::string begun = std::exchange(partial_, {});
                begun.append(bytes);
                startLongLine(begun, out);
                return;
            }
            partial_.append(bytes.substr(0, newline + 1));
            bytes.remove_prefix(newline + 1);
            const std::string line = std::exchange(partial_, {});
            annotateLines(line, out, cache_, &registered_, nullptr);
            continue;
        }
        // Everything up to the last LF is whole lines and is annotated in one call; the rest,
        // possibly nothing, is kept or streamed.
        const std::size_t last = bytes.rfind('\n');
        const std::size_t whole = last == std::string_view::npos ? 0 : last + 1;
        annotateLines(bytes.substr(0, whole), out, cache_, &registered_, nullptr);
        bytes.remove_prefix(whole);
        if (bytes.size() > nMaxLineHead + 1)
            startLongLine(bytes, out);
        else
            partial_.assign(bytes);
        return;
    }
}

void Annotator::finish(std::string& out)
{
    if (inLongLine_) {
        // With no LF after it the CR belongs to the body, just as splitEnd treats a short last
        // line that ends in CR.
        if (heldCr_)
            longPiece("\r", out);
        heldCr_ = false;
        endLongLine({}, out);
        return;
    }
    if (!partial_.empty()) {
        const std::string line = std::exchange(partial_, {});
        annotateLines(line, out, cache_, &registered_, nullptr);
    }
}

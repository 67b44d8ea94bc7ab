/*
 * Finds messages by number, name or pattern in the table and the header index taken together, and
 * prints them as escaped rows. The search functions return FoundMessage lists and the lookUp
 * functions print them, reporting an empty result on err as unknown. Searches by name and pattern
 * share messagesKept, which walks the index first and the table second and drops repeats. The
 * index may be absent, in which case the table alone answers.
 */
#include "cli/index_lookups.h"

#include <fnmatch.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <utility>

#include "cli/escape.h"
#include "cli/name_operands.h"
#include "index/index_file.h"
#include "meaning/window_classes.h"
#include "meaning/words.h"
#include "table/char_class.h"
#include "table/messages.h"
#include "table/rows.h"
#include "table/word_map.h"

namespace {

FoundMessage fromIndex(const IndexView& index, const IndexedMessage& m)
{
    return {m.name, m.number, std::string(index.file(m.place.file)), m.place.line, m.conditions};
}

bool holdsIgnoringCase(std::string_view name, std::string_view text)
{
    const auto found = std::search(name.begin(), name.end(), text.begin(), text.end(),
                                   [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    // An empty text is held by every name; the second test matters for an empty name, where the
    // search's begin and end are the same.
    return found != name.end() || text.empty();
}

// A backslash alone makes no pattern: such a text is sought literally, as a part of the name.
bool isPattern(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

void writeRow(std::ostream& out, const FoundMessage& m, bool withPlace, RowColumns columns)
{
    out << escapeRow(formatRow(m.name, m.number));
    // The conditions column brings the place with it, so conditions are the fourth field whether
    // or not withPlace is set. A message known only from the table has a file but no line.
    if (withPlace || columns == RowColumns::withConditions) {
        out << '\t' << escapeText(m.file);
        if (m.line)
            out << ':' << *m.line;
    }
    if (columns == RowColumns::withConditions)
        out << '\t' << escapeText(m.conditions);
    out << '\n';
}

// The positions of the index's messages that can match: for a pattern with a
// plain beginning (LVM_*), a search of the names in order; else all of them.
// In index order.
std::vector<std::size_t> candidates(const IndexView& index, std::string_view pattern)
{
    std::vector<std::size_t> positions;
    // The cut comes at a backslash too, since fnmatch reads it as an escape and not as part of the
    // name. For LVM_GET* plain is 7 and only names beginning LVM_GET are candidates; for *PAINT it
    // is 0 and all are.
    const std::size_t plain = pattern.find_first_of("*?[\\");
    if (isPattern(pattern) && plain > 0) {
        positions = index.messagesBeginning(pattern.substr(0, plain));
        std::sort(positions.begin(), positions.end());
    } else {
        positions.resize(index.messageCount());
        for (std::size_t i = 0; i < positions.size(); ++i)
            positions[i] = i;
    }
    return positions;
}

// The messages whose names keep accepts: the index's at positions (in that
// order), then those only the table has. Each (name, number) once, the
// first met kept.
template <class Keep>
std::vector<FoundMessage> messagesKept(const MessageSources& sources, const std::vector<std::size_t>& positions,
                                       Keep&& keep)
{
    std::vector<FoundMessage> found;
    // Keyed by name and number together: a name defined with two numbers keeps both rows, while
    // the same pair met again is dropped.
    std::set<std::pair<std::string, WORD>> seen;
    // sources.index is used here without a test, so a caller without an index must pass no
    // positions.
    for (const std::size_t i : positions) {
        // The name alone is tested first, so the whole message is fetched only for names that are
        // kept.
        if (!keep(sources.index->messageName(i)))
            continue;
        const IndexedMessage m = sources.index->message(i);
        if (seen.emplace(m.name, m.number).second)
            found.push_back(fromIndex(*sources.index, m));
    }
    // The table comes second so that a message in both keeps the index's file, line and
    // conditions. GetNextAssoc moves pos on and sets it to null after the last entry.
    for (POSITION pos = sources.table.GetStartPosition(); pos != nullptr;) {
        WORD id = 0;
        CObject* value = nullptr;
        sources.table.GetNextAssoc(pos, id, value);
        // Gives null for a null value or an object of another class, and such entries are skipped.
        const auto* pMessage = dynamic_cast<const CMessages*>(value);
        if (pMessage != nullptr && keep(pMessage->messageText) && seen.emplace(pMessage->messageText, id).second)
            found.push_back({pMessage->messageText, id, sources.tableFile, std::nullopt, {}});
    }
    return found;
}

}  // namespace

std::vector<FoundMessage> namesOfNumber(const MessageSources& sources, WORD id)
{
    std::vector<FoundMessage> found;
    std::vector<IndexedMessage> indexed;
    if (sources.index != nullptr)
        for (const std::size_t i : sources.index->messagesNumbered(id))
            indexed.push_back(sources.index->message(i));
    if (const CMessages* pMessage = LookupMessage(sources.table, id)) {
        // The table's name, at the index's place for it when the index has it.
        FoundMessage first{pMessage->messageText, id, sources.tableFile, std::nullopt, {}};
        // The table's name goes first, whatever its place in the index: with A and B in the index
        // and B in the table, the result is B, A. The match is erased so that B is not listed
        // twice, after its place has been copied into first.
        const auto same = std::find_if(indexed.begin(), indexed.end(),
                                       [&](const IndexedMessage& m) { return m.name == pMessage->messageText; });
        if (same != indexed.end()) {
            first = fromIndex(*sources.index, *same);
            indexed.erase(same);
        }
        found.push_back(std::move(first));
    }
    for (const IndexedMessage& m : indexed)
        found.push_back(fromIndex(*sources.index, m));
    // With a window class set, its ranking has the last word, so the table's name need not stay
    // first.
    return rankedByClass(std::move(found), sources.windowClass);
}

std::vector<FoundMessage> rankedByClass(std::vector<FoundMessage> found, const WindowClass* windowClass)
{
    if (windowClass == nullptr)
        return found;
    // These views point into found's strings, so the ranking has to be complete before the loop
    // below starts moving messages out.
    std::vector<std::string_view> names;
    for (const FoundMessage& m : found)
        names.push_back(m.name);
    std::vector<FoundMessage> ranked;
    ranked.reserve(found.size());
    // Each position may come up only once, as its message is moved from: positions 2, 0, 1 turn A,
    // B, C into C, A, B.
    for (const std::size_t i : rankByClass(names, windowClass))
        ranked.push_back(std::move(found[i]));
    return ranked;
}

std::vector<FoundMessage> messagesNamed(const MessageSources& sources, std::string_view name)
{
    std::vector<std::size_t> positions;
    if (sources.index != nullptr) {
        // Names equal but for case are among those that begin so; in index order.
        positions = sources.index->messagesBeginning(name);
        std::sort(positions.begin(), positions.end());
    }
    // The search by beginning brings too many: WM_SIZE also finds WM_SIZECLIPBOARD, which the
    // comparison of whole names drops.
    return messagesKept(sources, positions,
                        [&](std::string_view candidate) { return equalIgnoringCase(candidate, name); });
}

Outcome lookUpName(const MessageSources& sources, std::string_view name, std::ostream& out, std::ostream& err)
{
    const std::vector<FoundMessage> found = messagesNamed(sources, name);
    if (found.empty()) {
        reportNameNotFound(name, err);
        return Outcome::unknown;
    }
    // One name can give several rows, one for each number it is defined with.
    for (const FoundMessage& m : found)
        out << escapeRow(formatRow(m.name, m.number)) << '\n';
    return Outcome::found;
}

std::vector<FoundMessage> messagesMatching(const MessageSources& sources, std::string_view pattern)
{
    // A string_view need not end in a NUL, which fnmatch needs, so the pattern is copied once for
    // all names.
    const std::string patternText(pattern);
    // fnmatch wants its name ended by a NUL: copied into one buffer, kept
    // from name to name.
    std::string nameText;
    // A plain text matches anywhere in a name, a pattern must match the whole of it: PAINT finds
    // WM_PAINT, PAINT* does not. A result other than 0 from fnmatch, an error included, counts as
    // no match.
    auto matches = [&](std::string_view name) {
        if (!isPattern(pattern))
            return holdsIgnoringCase(name, pattern);
        nameText.assign(name);
        return ::fnmatch(patternText.c_str(), nameText.c_str(), FNM_CASEFOLD) == 0;
    };
    std::vector<FoundMessage> found =
        messagesKept(sources, sources.index != nullptr ? candidates(*sources.index, pattern) : std::vector<std::size_t>(),
                     matches);
    // The list's order; the index's order among rows that compare equal.
    std::stable_sort(found.begin(), found.end(), [](const FoundMessage& a, const FoundMessage& b) {
        return rowLess(formatRow(a.name, a.number), formatRow(b.name, b.number));
    });
    return found;
}

Outcome lookUpAll(const MessageSources& sources, std::string_view text, bool decimal, std::ostream& out,
                  std::ostream& err, RowColumns columns)
{
    std::vector<FoundMessage> found;
    if (isNameOperand(text)) {
        // Every name of each number the name has.
        std::set<WORD> numbers;
        // Two spellings that differ only in case can share a number; the set keeps that number's
        // names from being listed twice.
        for (const FoundMessage& named : messagesNamed(sources, text))
            if (numbers.insert(named.number).second)
                for (FoundMessage& m : namesOfNumber(sources, named.number))
                    found.push_back(std::move(m));
        if (found.empty()) {
            reportNameNotFound(text, err);
            return Outcome::unknown;
        }
    } else {
        // The same words about the entry as a plain number gets.
        const std::optional<WORD> id = readNumberOperand(text, decimal, err);
        // readNumberOperand was given err for its complaint, so nothing more is written here.
        if (!id)
            return Outcome::invalid;
        found = namesOfNumber(sources, *id);
        if (found.empty()) {
            reportNumberNotFound(*id, err);
            return Outcome::unknown;
        }
    }
    for (const FoundMessage& m : found)
        writeRow(out, m, true, columns);
    return Outcome::found;
}

Outcome lookUpPattern(const MessageSources& sources, std::string_view pattern, std::ostream& out, std::ostream& err,
                      RowColumns columns)
{
    const std::vector<FoundMessage> found = messagesMatching(sources, pattern);
    if (found.empty()) {
        err << "msgscout: " << quoted(pattern) << ": Message Not Found!\n";
        return Outcome::unknown;
    }
    for (const FoundMessage& m : found)
        writeRow(out, m, false, columns);
    return Outcome::found;
}

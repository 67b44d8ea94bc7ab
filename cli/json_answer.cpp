/*
 * Gathers the answers of a run in one JSON document held in memory and prints it at the end. The
 * constructor writes the table, the headers, the skipped includes and an empty array of queries;
 * number, all, name, list and add then each append one query. A query made here starts from
 * query(), takes its messages from messageObject and, list aside, gets a status that matches the
 * returned Outcome. Printing dumps the document as UTF-8 and then escapes the controls a terminal
 * might obey.
 */
#include "cli/json_answer.h"

#include <cstdio>
#include <functional>
#include <ostream>
#include <set>

#include <nlohmann/json.hpp>

#include "cli/escape.h"
#include "cli/index_source.h"
#include "cli/message_range.h"
#include "cli/name_operands.h"
#include "cli/number_notes.h"
#include "cli/utf8.h"
#include "index/index_file.h"
#include "meaning/window_classes.h"
#include "table/message_id.h"
#include "table/messages.h"
#include "table/rows.h"
#include "table/word_map.h"

using Json = nlohmann::ordered_json;

// Holds the JSON value out of the header's sight, so that code including the header needs just the
// library's forward declarations.
struct JsonAnswer::Document {
    Json root;
};

// The bytes are stored as they are, even when they break UTF-8; U+FFFD appears only when the
// document is dumped with the replace handler. A dump with the library's default handler would
// throw on them. The bytes 41 FF under "name" also give "name_bytes": "41ff".
void putText(Json& object, const std::string& key, std::string_view bytes)
{
    object[key] = std::string(bytes);
    if (isValidUtf8(bytes))
        return;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // char may be signed, so each byte is made unsigned first; otherwise E9 would shift to a
        // negative index instead of giving 'e' and '9'.
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    object[key + "_bytes"] = hex;
}

namespace {

// ordered_json keeps keys in the order they are first set, so the order of these statements is the
// order scripts see.
Json messageObject(const FoundMessage& m)
{
    Json object = Json::object();
    putText(object, "name", m.name);
    object["number"] = m.number;
    object["hex"] = hexNumber(m.number);
    putText(object, "file", m.file);
    object["line"] = m.line ? Json(*m.line) : Json(nullptr);
    // The index's conditions; a name only the table has was read by no
    // preprocessor's rules, so its conditions are not known.
    if (m.line)
        putText(object, "conditions", m.conditions);
    else
        object["conditions"] = nullptr;
    return object;
}

const char* statusOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::found: return "found";
    case Outcome::unknown: return "unknown";
    case Outcome::invalid: return "invalid";
    }
    // Reached by a value that none of the cases names.
    return "invalid";
}

const char* reasonOf(IncludeProblem::Kind kind)
{
    switch (kind) {
    case IncludeProblem::Kind::missing: return "missing";
    case IncludeProblem::Kind::cycle: return "cycle";
    case IncludeProblem::Kind::unreadable: return "unreadable";
    case IncludeProblem::Kind::tooDeep: return "too deep";
    case IncludeProblem::Kind::unclosed: return "unclosed";
    }
    return "missing";
}

// Sets the keys that come first in each query. "status" starts as "found" to hold its place before
// "messages"; a later assignment changes the value without moving the key.
Json query(const std::optional<std::string_view>& operand, const char* kind)
{
    Json q = Json::object();
    if (operand)
        putText(q, "query", *operand);
    else
        q["query"] = nullptr;
    q["kind"] = kind;
    q["status"] = "found";
    q["messages"] = Json::array();
    return q;
}

// A number's answer: found with its messages, unknown with the range note,
// or invalid.
Outcome numberQuery(Json& q, std::string_view text, bool decimal,
                    const std::function<std::vector<FoundMessage>(WORD)>& lookUp)
{
    // lookUp is called with a parsed number alone. An invalid operand keeps its empty "messages"
    // and gets "error" and "reason" in place of "note".
    const std::optional<WORD> id = parseMessageId(text, decimal);
    Outcome outcome = Outcome::found;
    if (!id) {
        outcome = Outcome::invalid;
        q["error"] = "Invalid Message Id.";
        putText(q, "reason", invalidEntryReason(text, decimal));
    } else {
        if (const std::string note = ignoredTextNote(text, decimal); !note.empty())
            putText(q, "ignored", note);
        for (const FoundMessage& m : lookUp(*id))
            q["messages"].push_back(messageObject(m));
        // Whether the number is known is read from the array just filled, so a lookUp that returns
        // nothing is all it takes to get "unknown" and the range note.
        if (q["messages"].empty()) {
            outcome = Outcome::unknown;
            q["note"] = describeRange(*id);
        }
    }
    q["status"] = statusOf(outcome);
    return outcome;
}

// A name operand's answer: its messages, or unknown with a note.
Outcome nameOperandQuery(Json& q, const std::vector<FoundMessage>& found)
{
    // The order of found is kept, and an empty list gives the status "unknown" with a note.
    for (const FoundMessage& m : found)
        q["messages"].push_back(messageObject(m));
    const Outcome outcome = found.empty() ? Outcome::unknown : Outcome::found;
    if (found.empty())
        q["note"] = "no message has that name";
    q["status"] = statusOf(outcome);
    return outcome;
}

}  // namespace

// The dumped document with DEL, the C1 controls U+0080-U+009F and the
// bidirectional controls U+202A-U+202E, U+2066-U+2069 written as JSON's \uHHHH,
// as the rows write them: the same text to a JSON reader, and nothing that a
// terminal showing the document takes for a command or a turn of direction.
// The dump is well-formed UTF-8 and such characters occur only inside strings,
// so the characters are read as the rows read them, and nothing else is needed.
std::string withTerminalControlsEscaped(const std::string& dumped)
{
    std::string out;
    out.reserve(dumped.size());
    const auto escape = [&out](unsigned codePoint) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", codePoint);
        out += buffer;
    };
    std::string_view rest = dumped;
    while (!rest.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = utf8Sequence(rest, codePoint);
        // DEL has a test of its own beside isHiddenControl. The whole sequence is dropped from
        // rest, so none of its bytes reach the output.
        if (length != 0 && (codePoint == 0x7F || isHiddenControl(codePoint))) {
            escape(static_cast<unsigned>(codePoint));
            rest.remove_prefix(length);
            continue;
        }
        // A byte that starts no sequence (dump() writes none) passes as it is.
        const std::size_t kept = length == 0 ? 1 : length;
        // At least one byte is taken on each pass, so the loop ends even on bytes that form no
        // sequence.
        out.append(rest.substr(0, kept));
        rest.remove_prefix(kept);
    }
    return out;
}

Json jsonMessage(const FoundMessage& m) { return messageObject(m); }

void markClassNames(Json& messages, const WindowClass* windowClass)
{
    // Without a class the key is left out altogether, not written as false.
    if (windowClass == nullptr)
        return;
    // Each element must be an object with a string under "name", as messageObject writes it; get
    // throws on another type.
    for (Json& m : messages)
        m["class"] = classUsesName(*windowClass, m["name"].get<std::string>());
}

const char* jsonStatus(Outcome outcome) { return statusOf(outcome); }

// The query is appended as it comes, so its status must already be set. The outcome is handed back
// unchanged for the caller to return.
Outcome JsonAnswer::add(Json query, Outcome outcome)
{
    document_->root["queries"].push_back(std::move(query));
    return outcome;
}

// sources is kept by reference and read again by each lookup, so it must outlive this object. The
// four top-level keys are set here in the order the document prints them.
JsonAnswer::JsonAnswer(const MessageSources& sources, TableSource tableSource, const std::vector<std::string>& headers)
    : sources_(sources), document_(std::make_unique<Document>())
{
    Json& root = document_->root;
    if (tableSource == TableSource::none) {
        root["table"] = nullptr;
    } else {
        Json table = Json::object();
        table["source"] = tableSource == TableSource::cache ? "cache" : "header";
        putText(table, "file", sources.tableFile);
        root["table"] = table;
    }
    root["headers"] = Json::array();
    for (const std::string& header : headers)
        root["headers"].push_back(header);  // U+FFFD for bytes that break UTF-8, as dump() writes them
    root["skipped"] = Json::array();
    if (sources.index != nullptr) {
        // Every problem is listed, whatever its kind, while the lines on err leave out missing
        // files and cycles unless -v is given. Without an index the array stays empty.
        for (const IncludeProblem& problem : sources.index->problems()) {
            Json skipped = Json::object();
            putText(skipped, "include", problem.name);
            skipped["angled"] = problem.angled;
            // windows.h itself was included by no file, at no line.
            if (problem.file != IncludeProblem::none && problem.file < sources.index->fileCount()) {
                putText(skipped, "file", sources.index->file(problem.file));
                skipped["line"] = problem.line;
            } else {
                skipped["file"] = nullptr;
                skipped["line"] = nullptr;
            }
            skipped["reason"] = reasonOf(problem.kind);
            root["skipped"].push_back(skipped);
        }
    }
    root["queries"] = Json::array();
}

// Defined here, where Document is complete, since the unique_ptr has to delete it.
JsonAnswer::~JsonAnswer() = default;

Outcome JsonAnswer::number(std::string_view text, bool decimal)
{
    Json q = query(text, "number");
    // A name is looked up in both the index and the table, while a number below is looked up in
    // the table alone. decimal has no bearing on a name.
    if (isNameOperand(text)) {
        const Outcome outcome = nameOperandQuery(q, messagesNamed(sources_, text));
        document_->root["queries"].push_back(std::move(q));
        return outcome;
    }
    const Outcome outcome = numberQuery(q, text, decimal, [&](WORD id) {
        std::vector<FoundMessage> found;
        // The entry has no line, so messageObject writes null for "line" and "conditions". With no
        // entry the list is empty and numberQuery reports the number as unknown.
        if (const CMessages* pMessage = LookupMessage(sources_.table, id))
            found.push_back({pMessage->messageText, id, sources_.tableFile, std::nullopt, {}});
        return found;
    });
    document_->root["queries"].push_back(std::move(q));
    return outcome;
}

Outcome JsonAnswer::all(std::string_view text, bool decimal)
{
    Json q = query(text, "all");
    if (isNameOperand(text)) {
        std::vector<FoundMessage> found;
        // A name may come back several times with one number. The set lets each number through
        // once, in the order first met: for 5, 5, 7 the names of 5 are added, then those of 7.
        std::set<WORD> numbers;
        for (const FoundMessage& named : messagesNamed(sources_, text))
            if (numbers.insert(named.number).second)
                for (FoundMessage& m : namesOfNumber(sources_, named.number))
                    found.push_back(std::move(m));
        const Outcome outcome = nameOperandQuery(q, found);
        markClassNames(q["messages"], sources_.windowClass);
        document_->root["queries"].push_back(std::move(q));
        return outcome;
    }
    const Outcome outcome = numberQuery(q, text, decimal, [&](WORD id) { return namesOfNumber(sources_, id); });
    // The marks go on after numberQuery has filled the array; an invalid or unknown number has no
    // messages to mark.
    markClassNames(q["messages"], sources_.windowClass);
    document_->root["queries"].push_back(std::move(q));
    return outcome;
}

Outcome JsonAnswer::name(std::string_view pattern)
{
    Json q = query(pattern, "name");
    for (const FoundMessage& m : messagesMatching(sources_, pattern))
        q["messages"].push_back(messageObject(m));
    // Unlike a number or a name operand, a pattern that matches nothing gets the status "unknown"
    // without a note.
    const Outcome outcome = q["messages"].empty() ? Outcome::unknown : Outcome::found;
    q["status"] = statusOf(outcome);
    document_->root["queries"].push_back(std::move(q));
    return outcome;
}

void JsonAnswer::list()
{
    // There is no operand, so "query" is null. The status stays "found" even when the table is
    // empty.
    Json q = query(std::nullopt, "list");
    // The window's list order, as --list prints it.
    forEachSortedMessage(sources_.table, [&](std::string_view name, WORD id) {
        q["messages"].push_back(messageObject({std::string(name), id, sources_.tableFile, std::nullopt, {}}));
    });
    document_->root["queries"].push_back(std::move(q));
}

void JsonAnswer::write(std::ostream& out) const
{
    // The false leaves characters beyond ASCII as UTF-8, and the replace handler writes U+FFFD
    // where the default one would throw on the raw bytes putText stored.
    out << withTerminalControlsEscaped(document_->root.dump(2, ' ', false, Json::error_handler_t::replace)) << '\n';
}

void JsonAnswer::writeSourcesLine(std::ostream& out) const
{
    // Works on a copy, so the queries stay in the document for a later write.
    Json sources = document_->root;
    sources.erase("queries");
    // An indent of -1 puts everything on one line, and line breaks inside strings are escaped by
    // the dump, so a reader can take the first line as a whole document.
    out << withTerminalControlsEscaped(sources.dump(-1, ' ', false, Json::error_handler_t::replace)) << '\n';
}

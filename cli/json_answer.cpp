#include "cli/json_answer.h"

#include <cstdio>
#include <functional>
#include <ostream>

#include <nlohmann/json.hpp>

#include "cli/escape.h"
#include "cli/index_source.h"
#include "cli/message_range.h"
#include "cli/number_notes.h"
#include "index/header_index.h"
#include "table/message_id.h"
#include "table/messages.h"
#include "table/rows.h"
#include "table/word_map.h"

using Json = nlohmann::ordered_json;

struct JsonAnswer::Document {
    Json root;
};

void putText(Json& object, const std::string& key, std::string_view bytes)
{
    object[key] = std::string(bytes);
    if (isValidUtf8(bytes))
        return;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    object[key + "_bytes"] = hex;
}

std::string hexOf(WORD id)
{
    char number[8];
    std::snprintf(number, sizeof number, "0x%04x", static_cast<unsigned>(id));
    return number;
}

namespace {

Json messageObject(const FoundMessage& m)
{
    Json object = Json::object();
    putText(object, "name", m.name);
    object["number"] = m.number;
    object["hex"] = hexOf(m.number);
    putText(object, "file", m.file);
    object["line"] = m.line ? Json(*m.line) : Json(nullptr);
    return object;
}

const char* statusOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::found: return "found";
    case Outcome::unknown: return "unknown";
    case Outcome::invalid: return "invalid";
    }
    return "invalid";
}

const char* reasonOf(IncludeProblem::Kind kind)
{
    switch (kind) {
    case IncludeProblem::Kind::missing: return "missing";
    case IncludeProblem::Kind::cycle: return "cycle";
    case IncludeProblem::Kind::unreadable: return "unreadable";
    case IncludeProblem::Kind::tooDeep: return "too deep";
    }
    return "missing";
}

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
        if (q["messages"].empty()) {
            outcome = Outcome::unknown;
            q["note"] = describeRange(*id);
        }
    }
    q["status"] = statusOf(outcome);
    return outcome;
}

}  // namespace

// The dumped document with DEL, the C1 controls U+0080-U+009F and the
// bidirectional controls U+202A-U+202E, U+2066-U+2069 written as JSON's \uHHHH,
// as the rows write them: the same text to a JSON reader, and nothing that a
// terminal showing the document takes for a command or a turn of direction.
// The dump is well-formed UTF-8 and such characters occur only inside strings,
// so looking at their bytes alone is enough.
std::string withTerminalControlsEscaped(const std::string& dumped)
{
    std::string out;
    out.reserve(dumped.size());
    const auto escape = [&out](unsigned codePoint) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", codePoint);
        out += buffer;
    };
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto byte = [&dumped](std::size_t at) {
            return at < dumped.size() ? static_cast<unsigned char>(dumped[at]) : 0u;
        };
        const unsigned c = byte(i);
        if (c == 0x7F) {
            escape(c);
        } else if (c == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {
            escape(byte(i + 1));
            i += 1;
        } else if (c == 0xE2 && ((byte(i + 1) == 0x80 && byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE) ||
                                 (byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9))) {
            escape(0x2000 + ((byte(i + 1) & 0x3F) << 6) + (byte(i + 2) & 0x3F));
            i += 2;
        } else {
            out += dumped[i];
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        std::uint32_t value;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            value = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
        if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

JsonAnswer::JsonAnswer(const MessageSources& sources, bool tableFromCache, const std::vector<std::string>& headers)
    : sources_(sources), document_(std::make_unique<Document>())
{
    Json& root = document_->root;
    Json table = Json::object();
    table["source"] = tableFromCache ? "cache" : "header";
    putText(table, "file", sources.tableFile);
    root["table"] = table;
    root["headers"] = Json::array();
    for (const std::string& header : headers)
        root["headers"].push_back(header);  // U+FFFD for bytes that break UTF-8, as dump() writes them
    root["skipped"] = Json::array();
    if (sources.index != nullptr) {
        for (const IncludeProblem& problem : sources.index->problems) {
            Json skipped = Json::object();
            putText(skipped, "include", problem.name);
            skipped["angled"] = problem.angled;
            // windows.h itself was included by no file, at no line.
            if (problem.file != IncludeProblem::none && problem.file < sources.index->files.size()) {
                putText(skipped, "file", sources.index->files[problem.file]);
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

JsonAnswer::~JsonAnswer() = default;

Outcome JsonAnswer::number(std::string_view text, bool decimal)
{
    Json q = query(text, "number");
    const Outcome outcome = numberQuery(q, text, decimal, [&](WORD id) {
        std::vector<FoundMessage> found;
        if (const CMessages* pMessage = LookupMessage(sources_.table, id))
            found.push_back({pMessage->messageText, id, sources_.tableFile, std::nullopt});
        return found;
    });
    document_->root["queries"].push_back(std::move(q));
    return outcome;
}

Outcome JsonAnswer::all(std::string_view text, bool decimal)
{
    Json q = query(text, "all");
    const Outcome outcome = numberQuery(q, text, decimal, [&](WORD id) { return namesOfNumber(sources_, id); });
    document_->root["queries"].push_back(std::move(q));
    return outcome;
}

Outcome JsonAnswer::name(std::string_view pattern)
{
    Json q = query(pattern, "name");
    for (const FoundMessage& m : messagesMatching(sources_, pattern))
        q["messages"].push_back(messageObject(m));
    const Outcome outcome = q["messages"].empty() ? Outcome::unknown : Outcome::found;
    q["status"] = statusOf(outcome);
    document_->root["queries"].push_back(std::move(q));
    return outcome;
}

void JsonAnswer::list()
{
    Json q = query(std::nullopt, "list");
    // The window's list order, as --list prints it: its rows, taken apart.
    for (const std::string& row : sortedRows(sources_.table, false)) {
        const std::string_view name = rowName(row);
        const auto id = static_cast<WORD>(std::stoul(row.substr(name.size() + 3), nullptr, 16));
        q["messages"].push_back(messageObject({std::string(name), id, sources_.tableFile, std::nullopt}));
    }
    document_->root["queries"].push_back(std::move(q));
}

void JsonAnswer::write(std::ostream& out) const
{
    out << withTerminalControlsEscaped(document_->root.dump(2, ' ', false, Json::error_handler_t::replace)) << '\n';
}

void JsonAnswer::writeSourcesLine(std::ostream& out) const
{
    Json sources = document_->root;
    sources.erase("queries");
    out << withTerminalControlsEscaped(sources.dump(-1, ' ', false, Json::error_handler_t::replace)) << '\n';
}

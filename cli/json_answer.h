// The answers of one command line as one JSON document, for --json.
//
// The document's shape, kept stable for scripts (keys in this order):
//   {"table":   {"source": "cache" | "header", "file": PATH} | null,   null: no table
//    "headers": [PATH, ...],                  every header read, in the order first met
//    "skipped": [{"include": NAME, "angled": BOOL, "file": PATH | null, "line": N | null,
//                 "reason": "missing" | "unreadable" | "too deep" | "unclosed"}, ...],
//                                             null, null: windows.h itself
//    "queries": [{"query": OPERAND | null, "kind": "number" | "all" | "name" | "list",
//                 "status": "found" | "unknown" | "invalid",
//                 "messages": [{"name": NAME, "number": N, "hex": "0xNNNN",
//                               "file": PATH, "line": N | null,
//                               "conditions": TEXT | null}, ...],
//                                 conditions: the #if conditions around the definition,
//                                 "" outside any; null with line null (a table-only name)
//                 "ignored": TEXT    only for a number followed by more: what was ignored
//                 "note": TEXT       only for an unknown number: its range
//                 "error": TEXT      only for an invalid operand: "Invalid Message Id."
//                 "reason": TEXT     with "error": why, and what to type instead
//                }, ...]}
// A name or path that is not valid UTF-8 (a cache file's name can hold any
// byte) is written with U+FFFD for each byte that breaks it, and beside it
// KEY_bytes holds the original bytes as lower-case hex digits, so nothing is
// lost and the document stays valid JSON ("headers" holds plain strings, with
// U+FFFD only). DEL, the C1 controls and the bidirectional controls are written
// as \uHHHH, as the rows escape them, so the document is safe to show at a terminal.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/index_lookups.h"

// Where the table came from; none when there is no table and -N or -x answer
// from the built-in facts alone.
enum class TableSource { none, cache, header };

class JsonAnswer {
public:
    // headers: what was read for the table and the index.
    JsonAnswer(const MessageSources& sources, TableSource tableSource, const std::vector<std::string>& headers);
    ~JsonAnswer();
    JsonAnswer(const JsonAnswer&) = delete;
    JsonAnswer& operator=(const JsonAnswer&) = delete;

    Outcome number(std::string_view text, bool decimal);  // the table's one name
    Outcome all(std::string_view text, bool decimal);     // -a
    Outcome name(std::string_view pattern);               // -n
    void list();                                          // -l
    // A query made elsewhere (-N, -x: cli/meaning_answers.h), and its outcome.
    Outcome add(nlohmann::ordered_json query, Outcome outcome);

    void write(std::ostream& out) const;
    // The document's "table", "headers" and "skipped" alone, on one line: the
    // first line of --annotate --json.
    void writeSourcesLine(std::ostream& out) const;

private:
    struct Document;
    const MessageSources& sources_;
    std::unique_ptr<Document> document_;
};

// For the queries made elsewhere: a message's object, a status's word.
nlohmann::ordered_json jsonMessage(const FoundMessage& m);
// With a class, "class": true or false on each message of the array.
void markClassNames(nlohmann::ordered_json& messages, const WindowClass* windowClass);
const char* jsonStatus(Outcome outcome);

// Shared with the annotator's JSON Lines, which write their text as this
// document does.
// object[key] = bytes, with U+FFFD for bytes that break UTF-8 and KEY_bytes
// beside it holding the original bytes in hex.
void putText(nlohmann::ordered_json& object, const std::string& key, std::string_view bytes);
// A dumped document with DEL, the C1 and the bidirectional controls as \uHHHH.
std::string withTerminalControlsEscaped(const std::string& dumped);

// The trace formats the annotator reads, as one table of rules: for each
// format, where a message number stands in a line, and where its parameters,
// its window's class and a name of its own stand. One small reader
// (line_recogniser.cpp) applies the table; the table alone says what counts.
#pragma once

#include <span>
#include <string_view>

enum class TraceFormat {
    compatibilitySpy,  // a compatibility layer's message-spy channel: "[0401] WM_USER+0001 sent from ..."
    spyLog,            // a spy tool's log: "message:0x0402 [User-defined:WM_USER+2] wParam:... lParam:..."
    programLog,        // programs' own logging: "uMsg = WM_SIZE (5)", "msg=0x0401", "message 0x401"
};

// The format's name as --json writes it: "compatibility-spy", "spy-log", "program-log".
std::string_view formatName(TraceFormat format);

enum class TraceField {
    message,         // the message number
    wParam,
    lParam,
    windowClass,     // the class of the window the message went to
    registeredName,  // a name the trace gives a registered message
    marker,          // a text the line must hold for its format to count (any one of them)
};

// How a field's value is written after its lead.
enum class ValueSyntax {
    fourHexDigitsBracketed,  // exactly four hex digits, then ']'
    hexDigits,               // hex digits, with or without 0x: the fixed-width fields of the spies
    loggedNumber,            // 0x and hex digits, or bare digits: hexadecimal, decimal with -d
    nameThenNumber,          // a message name (EM_SETSEL), blanks, then "(5)": decimal, or "(0x5)"
    upToBrace,               // the text up to '}'
    upToQuote,               // the text up to '"'
    none,                    // the lead alone (markers)
};

// Where a field's lead is looked for in the line.
enum class FieldPlace {
    anywhere,            // its first place in the line
    afterMessage,        // its first place after the message number
    beforeMessage,       // its last place before the message number's lead
    rightAfterMessage,   // exactly where the message number ends
};

struct FieldRule {
    TraceFormat format;
    TraceField field;
    std::string_view lead;        // the text before the value; case ignored when ignoreCase
    bool ignoreCase;
    std::string_view separators;  // a run of these, at least one, between lead and value; "" none
    ValueSyntax syntax;
    FieldPlace place;
};

// Every rule, grouped by format in the order formats are tried; within a
// format, its message rules in the order they are tried.
std::span<const FieldRule> traceFieldRules();

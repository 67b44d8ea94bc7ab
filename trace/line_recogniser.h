// Finds the message in one line of a trace, by the rules of trace_formats.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "table/types.h"
#include "trace/trace_formats.h"

// What a line says about the message it holds. The views point into the line.
struct RecognisedMessage {
    TraceFormat format = TraceFormat::programLog;
    WORD number = 0;
    std::optional<std::uint64_t> wParam;
    std::optional<std::uint64_t> lParam;
    std::string_view windowClass;     // empty: the line names no class
    std::string_view registeredName;  // empty: the line gives the number no name
    std::size_t numberAt = 0;         // where the message number's digits begin
};

// The longest class or registered name taken from a line (a registered name,
// an atom, has at most 255 characters).
inline constexpr std::size_t nMaxTraceName = 255;

// The message of line (without its line end), or nullopt when the line holds
// none in a message context. The formats are tried in the table's order, the
// first that finds a number wins. decimal: bare numbers of programs' own
// logging (msg=1025) are decimal rather than hexadecimal; the spies' fixed
// fields are always hexadecimal, and a number in parentheses after a name
// always decimal unless it has 0x.
std::optional<RecognisedMessage> recogniseLine(std::string_view line, bool decimal = false);

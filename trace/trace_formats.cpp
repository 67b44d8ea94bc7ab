#include "trace/trace_formats.h"

#include <array>

namespace {

using enum TraceFormat;
using enum TraceField;
using enum ValueSyntax;
using enum FieldPlace;

// A lead that begins with a letter must begin a word: "msg" is not found in
// "uMsg" or "WM_msg". Separators "=: \t" take "msg=5", "msg: 5", "msg = 5" and
// "message 5"; with blanks alone the number must begin with a digit, so the
// words of "message dispatched" or "message a" are no numbers.
constexpr std::array rules{
    // [0401] WM_USER+0001 sent from self wp=00000001 lp=00000000   (also "dispatched", "returned")
    // A window's class stands as {Edit} where the window has no text; a
    // registered message's name follows its number in quotes: [c0f1] "MyMsg".
    FieldRule{compatibilitySpy, message, "[", false, "", fourHexDigitsBracketed, anywhere},
    FieldRule{compatibilitySpy, marker, " sent from ", false, "", none, afterMessage},
    FieldRule{compatibilitySpy, marker, " dispatched", false, "", none, afterMessage},
    FieldRule{compatibilitySpy, marker, " returned ", false, "", none, afterMessage},
    FieldRule{compatibilitySpy, windowClass, "{", false, "", upToBrace, beforeMessage},
    FieldRule{compatibilitySpy, registeredName, " \"", false, "", upToQuote, rightAfterMessage},
    FieldRule{compatibilitySpy, wParam, "wp=", false, "", hexDigits, afterMessage},
    FieldRule{compatibilitySpy, lParam, "lp=", false, "", hexDigits, afterMessage},

    // <00007> 0002029A S message:0x0402 [User-defined:WM_USER+2] wParam:00000000 lParam:0012FA30
    // <00009> 0002029A S message:0xC0F1 [Registered:"MyMsg"] wParam:00000000 lParam:00000000
    FieldRule{spyLog, message, "message:", false, "", hexDigits, anywhere},
    FieldRule{spyLog, registeredName, " [Registered:\"", false, "", upToQuote, rightAfterMessage},
    FieldRule{spyLog, wParam, "wParam:", false, "", hexDigits, afterMessage},
    FieldRule{spyLog, lParam, "lParam:", false, "", hexDigits, afterMessage},

    // uMsg = WM_SIZE (5), wParam = 00000000 (0), lParam = 01E00280 (31457920)
    // msg=0x0401 wParam=0x1 lParam=0x0
    // message 0x401
    FieldRule{programLog, message, "umsg", true, "=: \t", loggedNumber, anywhere},
    FieldRule{programLog, message, "msg", true, "=: \t", loggedNumber, anywhere},
    FieldRule{programLog, message, "message", true, "=: \t", loggedNumber, anywhere},
    FieldRule{programLog, message, "", false, "", nameThenNumber, anywhere},
    FieldRule{programLog, wParam, "wparam", true, "=: \t", loggedNumber, anywhere},
    FieldRule{programLog, wParam, "wp", true, "=: \t", loggedNumber, anywhere},
    FieldRule{programLog, lParam, "lparam", true, "=: \t", loggedNumber, anywhere},
    FieldRule{programLog, lParam, "lp", true, "=: \t", loggedNumber, anywhere},
};

}  // namespace

std::string_view formatName(TraceFormat format)
{
    switch (format) {
    case compatibilitySpy: return "compatibility-spy";
    case spyLog: return "spy-log";
    case programLog: return "program-log";
    }
    return "program-log";
}

std::span<const FieldRule> traceFieldRules() { return rules; }

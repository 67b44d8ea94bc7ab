// How each message packs its parameters: the table of facts the decoder reads,
// in two parts. Messages names each message, its numbers in 32-bit and 16-bit
// Windows, and the packing it uses in each; a packing is its fields, one row
// each, parameter by parameter from the low bits up. Both are data, checked
// line by line against the documentation of each message.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

enum class Parameter : std::uint8_t { wParam, lParam };

// What a field holds, and so how its value is written and what it means.
enum class FieldKind : std::uint8_t {
    unused,      // nothing; flagged when not zero
    number,      // an unsigned count, index or size, in decimal (its bits in hexadecimal beside)
    signedNumber,  // a signed coordinate or delta, in decimal (its bits in hexadecimal beside)
    identifier,  // an id or a datum, in hexadecimal (in decimal beside)
    boolean,     // TRUE (any bit set) or FALSE
    flags,       // bits named by the constants of detail's set; the rest in hexadecimal
    flagsInPlace,  // the same, the constants counting the bits where they stand in the parameter
    code,        // a value named by the constants of detail's set
    sysCommand,  // an SC_ code, whose low four bits the system uses itself
    virtualKey,  // a VK_ code; letters and digits are their own keys
    character,   // a character code
    message,     // a message number, named
    notification,  // WM_COMMAND's code: menu (0), accelerator (1) or a control's code
    handle,      // a handle of the type detail names; null when 0
    pointer,     // a pointer to what detail names; null when 0
    textBuffer,  // a pointer to a text buffer whose size in characters is the whole wParam
};

// The last bit of a field that takes the parameter up to its top: bits 0-15 of
// a 16-bit wParam, 0-31 of a 32-bit one, 0-63 of a 64-bit one.
inline constexpr std::uint8_t toTop = 0xFF;

struct PackedField {
    std::string_view packing;  // the packing it is part of
    Parameter parameter;
    std::uint8_t first;        // its lowest bit
    std::uint8_t last;         // its highest bit, or toTop
    std::string_view field;    // its name in the output: "width", "keys"
    FieldKind kind;
    std::string_view detail;   // the constant set (flags, code), the type (handle, pointer)
};

// No number in that Windows: the message does not exist there.
inline constexpr int noNumber = -1;

struct MessagePacking {
    std::string_view name;
    int number32;               // 32- and 64-bit Windows
    int number16;               // 16-bit Windows
    std::string_view packing32;
    std::string_view packing16;  // empty: the same as packing32
};

std::span<const MessagePacking> messagePackings();
std::span<const PackedField> packedFields();

// The message's packing by its exact name, or null.
const MessagePacking* findMessagePacking(std::string_view name);

// The fields of a packing, in order (empty for an unknown name).
std::span<const PackedField> fieldsOf(std::string_view packing);

// The rules by which typed text becomes a message number.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "table/types.h"

// The message number the text names, or nullopt when the entry is invalid.
// Hexadecimal unless decimal is set. Pure: the result depends on the two
// arguments alone.
std::optional<WORD> parseMessageId(std::string_view text, bool decimal);

// The dialog's unsigned integer read, which decimal mode relies on.
std::optional<WORD> readUnsignedDecimal(std::string_view text);

// Which rule turned an entry down.
enum class MessageIdFault {
    none,               // valid
    blank,              // nothing but white space in what is read (or nothing at all)
    noDigit,            // hexadecimal: no digit after the sign and prefix, if any
    sixteenCharacters,  // hexadecimal: sign, prefix and digits reached 16 characters
    outOfRange,         // hexadecimal: a value in no accepted range; negative tells which end
    notDecimal,         // decimal: a character that is neither a digit nor white space around them
    aboveDecimalMax,    // decimal: digits worth more than 65535
};

// What the rules made of an entry, for explaining it; value is always
// parseMessageId's result for the same arguments, since parseMessageId is this
// reading's value. Positions index the text:
//   seen        how much of the text takes part (19 characters at most in hexadecimal)
//   numberStart the first character after the leading white space
//   digitsStart the first digit's place, after the sign and the prefix
//   stop        hexadecimal: where the scan ended; whatever follows is ignored.
//               decimal: the first character that is not allowed, or where the
//               value passed 65535, or seen when neither happened.
struct MessageIdReading {
    std::optional<WORD> value;
    MessageIdFault fault = MessageIdFault::none;
    bool negative = false;
    std::size_t seen = 0;
    std::size_t numberStart = 0;
    std::size_t digitsStart = 0;
    std::size_t stop = 0;
};

MessageIdReading readMessageId(std::string_view text, bool decimal);

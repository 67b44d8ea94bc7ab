// The rules by which typed text becomes a message number.
#pragma once

#include <optional>
#include <string_view>

#include "table/types.h"

// The message number the text names, or nullopt when the entry is invalid.
// Hexadecimal unless decimal is set. Pure: the result depends on the two
// arguments alone.
std::optional<WORD> parseMessageId(std::string_view text, bool decimal);

// The dialog's unsigned integer read, which decimal mode relies on.
std::optional<WORD> readUnsignedDecimal(std::string_view text);

// The numbers of -x and -N as traces print them: hexadecimal with or without
// 0x (decimal when asked), signed or not, as wide as the parameter they fill.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ParameterNumber {
    std::optional<std::uint64_t> value;  // nullopt: reason says why
    std::string reason;
};

// The number text names, as a value of bits bits (1 to 64). A negative number
// counts down from 2^bits (-1 is all ones) and may go down to -2^(bits-1); an
// unsigned one up to 2^bits - 1. White space around the number is allowed;
// anything else must be part of it: a trace's number followed by more is a
// typing error here, never a number read in part.
ParameterNumber readParameterNumber(std::string_view text, bool decimal, unsigned bits);

/*
 * Runs readParameterNumber over two tables, one of texts it must read and one of texts it must
 * refuse. Each row gives the text, whether it is decimal, and a width in bits. The result carries
 * an optional value and a reason: the first test compares the value, the second wants no value and
 * looks for the expected words inside the reason.
 */
#include "meaning/parameter_numbers.h"

#include <gtest/gtest.h>

TEST(ParameterNumbers, ReadAsTracesPrintThem)
{
    struct Case {
        const char* text;
        bool decimal;
        unsigned bits;
        // A negative text is expected as two's complement within the width, with the bits above it
        // zero: "-12" in 32 bits is 4294967296 - 12 = 0xFFFFFFF4, the same value as the unsigned
        // text "4294967284". So 16 bits take everything from -8000 to FFFF in hexadecimal.
        std::uint64_t value;
    };
    const Case cases[] = {
        {"03000065", false, 64, 0x03000065},
        {"0x3000065", false, 64, 0x03000065},
        {"0X00010234", false, 64, 0x00010234},
        {" ff ", false, 64, 0xFF},
        {"+10", false, 64, 0x10},
        {"FFFFFFFFFFFFFFFF", false, 64, UINT64_MAX},
        {"-1", false, 64, UINT64_MAX},
        {"-8000000000000000", false, 64, 0x8000000000000000},
        {"18446744073709551615", true, 64, UINT64_MAX},
        {"-12", true, 32, 0xFFFFFFF4},
        {"4294967284", true, 32, 0xFFFFFFF4},
        {"FFFF", false, 16, 0xFFFF},
        {"-8000", false, 16, 0x8000},
        {"-1", false, 16, 0xFFFF},
        {"0", true, 16, 0},
    };
    for (const Case& c : cases) {
        const ParameterNumber n = readParameterNumber(c.text, c.decimal, c.bits);
        // ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(n.value) << c.text << ": " << n.reason;
        EXPECT_EQ(*n.value, c.value) << c.text;
    }
}

TEST(ParameterNumbers, RefusedWithTheReason)
{
    struct Case {
        const char* text;
        bool decimal;
        unsigned bits;
        // Only a part of the message, since the check searches for it inside the reason.
        const char* reason;
    };
    const Case cases[] = {
        {"", false, 64, "empty"},
        {"   ", false, 64, "empty"},
        {"0x", false, 64, "no digit"},
        {"-", true, 64, "no digit"},
        {"zz", false, 64, "'z' is not a hexadecimal digit"},
        {"12ab", true, 64, "'a' is not a decimal digit"},
        {"1O", false, 64, "'O' is not a hexadecimal digit"},  // a trace's number is read whole
        {"0x12 34", false, 64, "byte 0x20 is not a hexadecimal digit"},
        {"10000000000000000", false, 64, "above 64 bits"},
        {"18446744073709551616", true, 64, "above 64 bits"},
        {"-8000000000000001", false, 64, "below 64 bits"},
        {"10000", false, 16, "above 16 bits"},
        {"-8001", false, 16, "below 16 bits"},
        {"100000000", false, 32, "above 32 bits"},
        {"4294967296", true, 32, "above 32 bits"},
        {"0x10", true, 64, "'x' is not a decimal digit"},
    };
    for (const Case& c : cases) {
        const ParameterNumber n = readParameterNumber(c.text, c.decimal, c.bits);
        EXPECT_FALSE(n.value) << c.text;
        EXPECT_NE(n.reason.find(c.reason), std::string::npos) << c.text << ": " << n.reason;
    }
}

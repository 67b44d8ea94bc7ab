/*
 * Checks the text describeRange gives at the first and last number of each range and at a few
 * offsets inside.
 */
#include "cli/message_range.h"

#include <gtest/gtest.h>

TEST(MessageRange, EdgesOfTheFourRanges)
{
    // The first number of the WM_USER and WM_APP ranges stands without an offset; later ones count
    // from it, as 0x7FFF - 0x0400 = 0x7bff.
    const std::pair<WORD, const char*> cases[] = {
        {0x0000, "system range 0x0000-0x03FF"},
        {0x03FF, "system range 0x0000-0x03FF"},
        {0x0400, "WM_USER: private to a window class, 0x0400-0x7FFF"},
        {0x0401, "WM_USER+0x1: private to a window class, 0x0400-0x7FFF"},
        {0x7FFF, "WM_USER+0x7bff: private to a window class, 0x0400-0x7FFF"},
        {0x8000, "WM_APP: application range 0x8000-0xBFFF"},
        {0x8005, "WM_APP+0x5: application range 0x8000-0xBFFF"},
        {0xBFFF, "WM_APP+0x3fff: application range 0x8000-0xBFFF"},
        {0xC000, "registered at run time, 0xC000-0xFFFF"},
        {0xFFFF, "registered at run time, 0xC000-0xFFFF"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(describeRange(id), text) << std::hex << id;
}

/*
 * Names the range a message number lies in and, where that range has a named base, the offset from
 * it.
 */
#include "cli/message_range.h"

#include <cstdio>

namespace {

// "WM_USER", "WM_USER+0x1", "WM_APP+0x3fff": the number counted from its base.
std::string fromBase(const char* baseName, WORD base, WORD id)
{
    if (id == base)
        return baseName;
    // The largest offset is 0x7fff - 0x0400 = 0x7bff, four digits and a terminator.
    char offset[8];
    std::snprintf(offset, sizeof offset, "%x", static_cast<unsigned>(id - base));
    return std::string(baseName) + "+0x" + offset;
}

}  // namespace

std::string describeRange(WORD id)
{
    // The tests run upward, so each needs just its upper bound.
    if (id < 0x0400)
        return "system range 0x0000-0x03FF";
    if (id < 0x8000)
        return fromBase("WM_USER", 0x0400, id) + ": private to a window class, 0x0400-0x7FFF";
    if (id < 0xC000)
        return fromBase("WM_APP", 0x8000, id) + ": application range 0x8000-0xBFFF";
    return "registered at run time, 0xC000-0xFFFF";
}

// The families of notification codes: the codes a control sends its parent in
// WM_COMMAND's high word (EN_, BN_ ...) or in WM_NOTIFY's NMHDR (NM_, LVN_ ...).
// They share their numbers with nothing else's, so they are kept apart from the
// message families: a code is never listed as a message, a message never as a code.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct NotificationFamily {
    std::string_view prefix;   // "LVN_"
    std::string_view carrier;  // "WM_COMMAND" or "WM_NOTIFY"
};

std::span<const NotificationFamily> notificationFamilies();

// The family of a notification name, or null for any other name and for the
// families' bases and bounds (LVN_FIRST, NM_LAST), which are no codes.
const NotificationFamily* notificationFamilyOf(std::string_view name);

// Whether a definition's value v is the code a notification of the family
// carries when its 32 bits (WM_NOTIFY) or 16 bits (WM_COMMAND) read code. A
// code is given as up to 32 bits, signed or not: FFFFFFF4, -12 and the 16-bit
// FFF4 all name NM_CUSTOMDRAW (-12).
bool codeMatches(std::int64_t v, std::uint32_t code);

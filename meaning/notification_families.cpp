/*
 * Sorts notification names into families by prefix and compares a defined value with a code read
 * from a message. The two parts are independent: one looks only at the name, the other only at the
 * numbers.
 */
#include "meaning/notification_families.h"

#include <array>

namespace {

// The count must equal the rows: a surplus element would be a family with an empty prefix.
constexpr std::array<NotificationFamily, 25> families{{
    {"EN_", "WM_COMMAND"},   {"BN_", "WM_COMMAND"},   {"LBN_", "WM_COMMAND"},  {"CBN_", "WM_COMMAND"},
    {"STN_", "WM_COMMAND"},  {"ACN_", "WM_COMMAND"},  {"NM_", "WM_NOTIFY"},    {"LVN_", "WM_NOTIFY"},
    {"TVN_", "WM_NOTIFY"},   {"HDN_", "WM_NOTIFY"},   {"TTN_", "WM_NOTIFY"},   {"TBN_", "WM_NOTIFY"},
    {"TCN_", "WM_NOTIFY"},   {"UDN_", "WM_NOTIFY"},   {"DTN_", "WM_NOTIFY"},   {"MCN_", "WM_NOTIFY"},
    {"CBEN_", "WM_NOTIFY"},  {"RBN_", "WM_NOTIFY"},   {"IPN_", "WM_NOTIFY"},   {"SBN_", "WM_NOTIFY"},
    {"PGN_", "WM_NOTIFY"},   {"PSN_", "WM_NOTIFY"},   {"CDN_", "WM_NOTIFY"},   {"BCN_", "WM_NOTIFY"},
    {"TRBN_", "WM_NOTIFY"},
}};

}  // namespace

std::span<const NotificationFamily> notificationFamilies() { return families; }

const NotificationFamily* notificationFamilyOf(std::string_view name)
{
    const std::size_t underscore = name.find('_');
    if (underscore == std::string_view::npos || underscore + 1 >= name.size())
        return nullptr;
    if (name.ends_with("_FIRST") || name.ends_with("_LAST"))
        return nullptr;
    // The whole prefix through the first underscore is compared, so CBN_ is not taken for BN_ and
    // row order does not matter.
    const std::string_view prefix = name.substr(0, underscore + 1);
    for (const NotificationFamily& f : families)
        if (f.prefix == prefix)
            return &f;
    return nullptr;
}

bool codeMatches(std::int64_t v, std::uint32_t code)
{
    // Without this bound the cast below would drop high bits, and 0x100000005 would match code 5.
    if (v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX))
        return false;
    // A negative value wraps: -12 becomes 0xFFFFFFF4. Against code 0xFFF4 this test fails, and the
    // 16-bit cast below gives the match.
    if (static_cast<std::uint32_t>(v) == code)
        return true;
    // A 16-bit code (WM_COMMAND's high word, a 16-bit trace) names a value of
    // 16 bits, signed or not.
    return code <= 0xFFFF && v >= INT16_MIN && v <= 0xFFFF && static_cast<std::uint16_t>(v) == code;
}

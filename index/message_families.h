// Which names of a header are window messages. Many families share the one
// number space (WM_, the controls' EM_, LB_, CB_ ..., the common controls'
// LVM_, TB_, TTM_ ...), and some of their prefixes are shared with constants
// that are not messages: scroll-bar codes SB_LINEUP, LB_ERR, CB_OKAY, the
// DEVMODE flags DM_COPY, DM_SPECVERSION.
#pragma once

#include <cstdint>
#include <string_view>

// The family a name belongs to ("LVM_" for LVM_GETITEMA), or an empty view
// when its prefix is none of the message families.
std::string_view messageFamily(std::string_view name);

// A name that other messages are counted from rather than a message itself:
// WM_USER and WM_APP, and any name ending in _FIRST or __BASE whose value is
// above the system's numbers, 0x0400 to 0xFFFF (LVM_FIRST, TV_FIRST,
// ECM_FIRST, OCM__BASE; not the notification bases NM_FIRST, LVN_FIRST,
// which count down from 0).
bool isMessageBase(std::string_view name, std::int64_t value);

// The rule, given a name of a family, its value, and how its definition makes it:
// - a WM_ name is a message when its value is a message number, 0 to 0xFFFF;
// - a name of another family is a message when its value is 0 to 0xFFFF and
//   either its definition refers to a message or a base (directly or through
//   other names: (WM_USER+1), (LVM_FIRST+5), CCM_SETUNICODEFORMAT), or it is a
//   plain number in the family's own block (EM_ 0x00B0-0x00DF, SBM_
//   0x00E0-0x00EF, BM_ 0x00F0-0x00FF, CB_ 0x0140-0x016F, STM_ 0x0170-0x017F,
//   LB_ 0x0180-0x01CF, DM_ 0x0240-0x02FF, MM_ 0x03A0-0x03DF) or, except in
//   DM_, MM_, NCM_, IE_ and FM_, among the numbers private to window classes,
//   0x0400-0x7FFF;
// - names ending in _FIRST, __BASE, _LAST, MSGFIRST or MSGMAX (bases and
//   bounds) are never listed outside WM_.
// So SB_LINEUP (0), LB_ERR (-1), LB_OKAY (0), DM_COPY (2), DM_IN_BUFFER
// (DM_MODIFY) and DM_SPECVERSION (0x0401) stay out, while SB_SETTEXTA
// ((WM_USER+1)) and LB_ADDSTRING (0x0180) are in.
bool isMessage(std::string_view name, std::int64_t value, bool plainNumber, bool refersToMessage);

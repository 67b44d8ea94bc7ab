// The sets of constants that name a field's values (SIZE_ for WM_SIZE's type,
// MK_ for the mouse keys ...): how each set is found in a header tree, and the
// built-in facts used when the tree defines none of it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct ConstantSet {
    std::string_view id;  // as the packings name it: "SIZE", "SB_VERT"
    // Besides the set's built-in names, what else in a header belongs to it:
    // words separated by spaces, a word ending in '_' a prefix ("MK_"), any
    // other an exact name (a 16-bit header's own SIZEICONIC). Sets whose prefix
    // is shared with other constants (SB_LINEUP beside SB_HORZ and the status
    // bar's SB_SETTEXTA, SW_PARENTCLOSING beside SW_SHOWNORMAL) take exact
    // names only.
    std::string_view headerNames;
};

struct BuiltInConstant {
    std::string_view set;
    std::string_view name;
    std::int64_t value;
};

std::span<const ConstantSet> constantSets();
const ConstantSet* findConstantSet(std::string_view id);

// Every built-in constant, set by set. The set "codes" holds the commonest
// notification codes.
std::span<const BuiltInConstant> builtInConstants();

// Whether name belongs to set in a header tree (see ConstantSet::headerNames).
bool belongsToSet(const ConstantSet& set, std::string_view name);

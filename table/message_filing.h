// Filing one definition the header scan found: "WM_" and the name under the
// number, the later line with a number replacing the earlier one.
#pragma once

#include <string_view>

#include "table/types.h"

class CMapWordToOb;

// A number the table already holds as a message gets the new text in the
// record it has: the same table as replacing the record, without an
// allocation per line. Throws std::length_error for a new number when the
// table is full.
void fileMessage(CMapWordToOb& map, WORD id, std::string_view name);

// Output escaping: a name from the cache file can hold any byte, but every row
// the command line prints must stay one line with one tab.
#pragma once

#include <string>
#include <string_view>

#include "table/types.h"

// text with tab, line feed and carriage return written as \t \n \r, a backslash
// as \\, and every other byte below 0x20, and 0x7F, as \xHH (two lower-case hex
// digits); a zero byte becomes \x00. Above 0x7F, well-formed UTF-8 passes
// unchanged but for the C1 controls U+0080-U+009F and the bidirectional
// controls U+202A-U+202E and U+2066-U+2069, written as \uHHHH (four lower-case
// hex digits), and each byte that is not part of well-formed UTF-8 is written
// as \xHH. So \xHH always stands for one byte of the name, \uHHHH for one
// character, and the result is well-formed UTF-8 with no control in it.
std::string escapeText(std::string_view text);

// Whether text is printable ASCII without a backslash, as nearly every name
// and field is, and so stands as it is where escapeText would change it.
bool printsAsItIs(std::string_view text);

// A row made by formatRow, with its name escaped; the tab before the number and
// the number itself stay as they are.
std::string escapeRow(std::string_view row);

// The row of a message, its name escaped, appended to out: the same bytes as
// escapeRow(formatRow(name, id)), the row made only when the name needs
// escaping. A name of printable ASCII without a backslash, as nearly every
// name is, is copied as it stands, with no string of its own.
void appendEscapedRow(std::string& out, std::string_view name, WORD id);

// The name part of a row made by formatRow: everything before the number column.
std::string_view rowName(std::string_view row);

// text escaped and put between single quotes, for naming it in a message.
std::string quoted(std::string_view text);

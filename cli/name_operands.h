// Names typed where a NUMBER goes: msgscout EM_GETSEL, msgscout -a WM_SIZE.
#pragma once

#include <iosfwd>
#include <string_view>

// An operand of letters, digits and underscores that starts with a letter or
// an underscore and holds an underscore is a name. No number reads that way
// but through the "ignored text" note (a hexadecimal number ends at the first
// letter past F, and no digit run holds '_'), so every operand without an
// underscore keeps its reading as a number: zz stays "Invalid Message Id.",
// 1O stays 1 with a note.
bool isNameOperand(std::string_view text);

// The "Message Not Found!" line for a name that no message has, with the way to
// look for it as part of a name.
void reportNameNotFound(std::string_view name, std::ostream& err);

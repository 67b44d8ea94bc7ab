/*
 * Tells a typed name from a number by its characters alone, without asking the message table, and
 * words the error for a name not found.
 */
#include "cli/name_operands.h"

#include <ostream>

#include "cli/escape.h"

bool isNameOperand(std::string_view text)
{
    if (text.empty() || !((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z') || text[0] == '_'))
        return false;
    bool underscore = false;
    for (const char c : text) {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '_')
            return false;
        // One underscore anywhere is enough: EM_GETSEL is a name, FFFF is not.
        underscore |= c == '_';
    }
    return underscore;
}

void reportNameNotFound(std::string_view name, std::ostream& err)
{
    err << "msgscout: " << quoted(name) << ": Message Not Found! (no message has that name; -n " << escapeText(name)
        << " looks for it as part of a name)\n";
}

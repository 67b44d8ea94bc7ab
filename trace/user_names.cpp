/*
 * Turns the text of a names file into a list of names with their numbers and a list of problems.
 * Each pass of one loop cuts a line off the front of the text, strips its comment and blanks, then
 * checks the name before the number. A line that fails a check adds one problem and the reading
 * goes on, so good lines after it still count.
 */
#include "trace/user_names.h"

#include "table/char_class.h"

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool isIdentifier(std::string_view s)
{
    if (s.empty() || isDecimalDigit(static_cast<unsigned char>(s[0])))
        return false;
    for (const char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

}  // namespace

UserNamesFile readUserNames(std::string_view text)
{
    UserNamesFile file;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a last line end, npos + 1 would wrap to 0, remove nothing and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trimmed(line);
        if (line.empty())
            continue;
        // The first '=' splits the line; a second one lands in the number and fails there as no
        // hex digit.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            file.problems.push_back({lineNumber, "no '=': a line is NAME=NUMBER"});
            continue;
        }
        const std::string_view name = trimmed(line.substr(0, equals));
        std::string_view number = trimmed(line.substr(equals + 1));
        if (!isIdentifier(name)) {
            file.problems.push_back({lineNumber, "the name is not letters, digits and underscores"});
            continue;
        }
        // A bare "0x" keeps its x and so is refused below.
        if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X'))
            number.remove_prefix(2);
        unsigned value = 0;
        // The length is limited, not the value: 0x0401 passes as four digits, 00401 is refused.
        bool valid = !number.empty() && number.size() <= 4;
        for (const char c : number) {
            const int digit = hexDigitValue(static_cast<unsigned char>(c));
            valid = valid && digit >= 0;
            value = value << 4 | static_cast<unsigned>(digit < 0 ? 0 : digit);
        }
        if (!valid) {
            file.problems.push_back({lineNumber, "the number is not hexadecimal 0 to FFFF"});
            continue;
        }
        // Duplicates are kept, each as its own entry.
        file.names.push_back({std::string(name), static_cast<WORD>(value)});
    }
    return file;
}

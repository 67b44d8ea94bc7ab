/*
 * Writes trace lines for the developer if the settings file switches them on. During static
 * initialisation state() builds the one TraceState, which finds the file, reads it whole within
 * bounds and takes the switch from it; a file that cannot be used leaves tracing off. Afterwards
 * AfxTrace formats a line and hands it to AfxOutputDebugString, which gives it to the handler, or
 * to standard error if none is set.
 */
#include "platform/diagnostics.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/hooks.h"

namespace {

// The program's settings file of old lived in the Windows directory. On Linux the
// place for a user's settings is the XDG configuration directory.
constexpr const char* iniFileName = "AFX.INI";

// Also strips the carriage return that getline leaves on a CRLF line. The casts are needed because
// isspace is undefined for negative char values.
std::string trimmed(std::string_view s)
{
    std::size_t begin = 0, end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1])))
        --end;
    return std::string(s.substr(begin, end - begin));
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool readTraceSetting()
{
    const std::optional<std::string> text = AfxReadIniFile(AfxIniPath());
    if (!text)
        return false;
    std::istringstream ini(*text);
    return AfxReadIniInt(ini, "Diagnostics", "TraceEnabled", 0) != 0;
}

struct TraceState {
    bool enabled = readTraceSetting();
    TraceHandler handler;
};

TraceState& state()
{
    // A local static is built at the first call, so a trace from another file's static initialiser
    // finds it ready. What readTraceSetting calls must not trace: entering state() again while s
    // is being built is undefined.
    static TraceState s;
    return s;
}

// Read at start, as the switch always was, not at the first line written.
[[maybe_unused]] const bool readAtStart = (state(), true);

}  // namespace

std::filesystem::path AfxIniPath()
{
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME; with neither usable, the bare
    // file name is looked up in the current directory.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return std::filesystem::path(config) / iniFileName;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".config" / iniFileName;
    return std::filesystem::path(iniFileName);
}

std::optional<std::string> AfxReadIniFile(const std::filesystem::path& path)
{
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is
    // then turned away with everything else that is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    bool bReadable = false;
    struct stat st {};
    // fstat asks about the open descriptor, not the path, so the file tested is the one read even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= nMaxIniBytes) {
        // Read one byte past the bound, so a file that grew (or a file of the
        // kernel's, which tells no size) still cannot pass it unseen.
        text.resize(nMaxIniBytes + 1);
        std::size_t nGot = 0;
        bReadable = true;
        while (nGot < text.size()) {
            // read may deliver less than asked, so the loop runs until end of file or a full
            // buffer; a full buffer is one byte over the bound and is refused below.
            const ssize_t n = ::read(fd, text.data() + nGot, text.size() - nGot);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                bReadable = false;
                break;
            }
            nGot += static_cast<std::size_t>(n);
        }
        text.resize(nGot);
        bReadable = bReadable && nGot <= nMaxIniBytes;
    }
    ::close(fd);
    if (!bReadable)
        return std::nullopt;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end - start > nMaxIniLine)
            return std::nullopt;
        start = end + 1;
    }
    return text;
}

// The first matching key wins, even if its section appears more than once. A key whose value has
// no leading digits, such as "yes", gives 0, not defaultValue.
int AfxReadIniInt(std::istream& ini, std::string_view section, std::string_view key, int defaultValue)
{
    bool inSection = false;
    std::string line;
    while (std::getline(ini, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';')
            continue;
        if (text.front() == '[') {
            const std::size_t close = text.find(']');
            inSection = close != std::string::npos && equalIgnoringCase(trimmed(std::string_view(text).substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos || !equalIgnoringCase(trimmed(std::string_view(text).substr(0, equals)), key))
            continue;
        const std::string value = trimmed(std::string_view(text).substr(equals + 1));
        std::size_t i = 0;
        const bool negative = i < value.size() && value[i] == '-';
        if (negative)
            ++i;
        long result = 0;
        // The bound on result stops the loop after nine significant digits, so the value fits an
        // int: 1234567890 is read as 123456789.
        for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])) && result < 100000000; ++i)
            result = result * 10 + (value[i] - '0');
        return static_cast<int>(negative ? -result : result);
    }
    return defaultValue;
}

bool AfxTraceEnabled() { return state().enabled; }

void AfxSetTraceEnabled(bool enabled) { state().enabled = enabled; }

TraceHandler AfxSetTraceHandler(TraceHandler handler)
{
    TraceHandler old = std::move(state().handler);
    state().handler = std::move(handler);
    return old;
}

void AfxOutputDebugString(std::string_view line)
{
    TraceState& s = state();
    if (!s.enabled)
        return;
    std::string text(line);
    if (text.empty() || text.back() != '\n')
        text += '\n';
    if (s.handler)
        s.handler(text);
    else
        std::fwrite(text.data(), 1, text.size(), stderr);
}

void AfxTrace(const char* format, ...)
{
    if (!AfxTraceEnabled())
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf just measures, but uses up its argument list, so it gets the copy and
    // args stays fresh for the second. For 42 under %d, n is 2 and the buffer 3 bytes, the last
    // for the terminating null.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<std::size_t>(n));
    }
    va_end(args);
    AfxOutputDebugString(text);
}

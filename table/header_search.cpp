#include "table/header_search.h"

#include "table/header_scan.h"

namespace {

// An INCLUDE entry joins the file name directly when it already ends in a
// separator or a bare drive's colon; otherwise with '/', this file system's
// separator.
std::string joinIncludeEntry(const std::string& entry)
{
    const char last = entry.back();
    if (last == '\\' || last == '/' || last == ':')
        return entry + hdrFileName;
    return entry + '/' + hdrFileName;
}

}  // namespace

std::optional<std::string> findHeader(ScanServices& services)
{
    // An empty current directory means it could not be had (removed while we
    // run, say): there is no directory to look in, so INCLUDE is next.
    const std::string cwd = services.currentDirectory();
    if (!cwd.empty()) {
        std::string candidate = cwd.back() == '/' ? cwd + hdrFileName : cwd + '/' + hdrFileName;
        if (services.exists(candidate))
            return candidate;
    }

    const std::optional<std::string> include = services.environment("INCLUDE");
    if (!include)
        return std::nullopt;
    // Entries are taken character for character; a run of ';' separates like
    // one, so no entry is ever empty.
    const std::string& value = *include;
    std::size_t start = 0;
    while (start < value.size()) {
        std::size_t stop = value.find(';', start);
        if (stop == std::string::npos)
            stop = value.size();
        if (stop > start) {
            std::string candidate = joinIncludeEntry(value.substr(start, stop - start));
            if (services.exists(candidate))
                return candidate;
        }
        start = stop + 1;
    }
    return std::nullopt;
}

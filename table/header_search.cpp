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

// The candidate's last name looked up in its directory, ignoring case where
// the exact name is absent; its path with the name the directory has.
std::optional<std::string> findEntry(ScanServices& services, const std::string& candidate)
{
    const std::size_t slash = candidate.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : candidate.substr(0, slash + 1);
    const std::optional<std::string> name = services.entryNamedIgnoringCase(directory, candidate.substr(directory.size()));
    if (!name)
        return std::nullopt;
    return directory + *name;
}

}  // namespace

std::optional<std::string> findHeader(ScanServices& services)
{
    // The current directory by its relative name: no absolute path, which can
    // be longer than the system takes (and a current directory that was
    // removed simply holds nothing).
    if (std::optional<std::string> here = services.entryNamedIgnoringCase(std::string(), hdrFileName))
        return here;

    const std::optional<std::string> include = services.environment("INCLUDE");
    if (!include)
        return std::nullopt;
    for (const std::string& entry : includeDirectories(*include))
        if (std::optional<std::string> found = findEntry(services, joinIncludeEntry(entry)))
            return found;
    return std::nullopt;
}

std::vector<std::string> includeDirectories(std::string_view value)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < value.size()) {
        std::size_t stop = value.find(';', start);
        if (stop == std::string_view::npos)
            stop = value.size();
        if (stop > start)
            entries.emplace_back(value.substr(start, stop - start));
        start = stop + 1;
    }
    return entries;
}

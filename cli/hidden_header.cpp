#include "cli/hidden_header.h"

#include <optional>
#include <system_error>

#include "cli/escape.h"
#include "table/header_search.h"
#include "table/word_map.h"

namespace {

// Strictly newer: a cache written in the same second as its header, as the
// window writes it right after the scan, is no stale one. A time stamp that
// cannot be had (a dangling link, say) says nothing either way.
bool isNewer(const std::filesystem::path& file, const std::filesystem::path& than)
{
    std::error_code fileError;
    std::error_code thanError;
    const auto fileTime = std::filesystem::last_write_time(file, fileError);
    const auto thanTime = std::filesystem::last_write_time(than, thanError);
    return !fileError && !thanError && fileTime > thanTime;
}

}  // namespace

std::string cacheHidesHeaderNote(const CMapWordToOb& table, const std::filesystem::path& cachePath,
                                 ScanServices& services)
{
    const bool empty = table.GetCount() == 0;
    const std::optional<std::string> header = findHeader(services);
    const bool newer = header && isNewer(*header, cachePath);
    if (!empty && !newer)
        return {};

    const std::string cache = escapeText(cachePath.string());
    std::string note;
    if (empty && newer)
        note = cache + " loads but holds no message, and " + escapeText(*header) + " is newer than it";
    else if (empty)
        note = cache + " loads but holds no message, so " + hdrFileName + " is not read";
    else
        note = escapeText(*header) + " is newer than " + cache + ", which is used as it is";
    return note + "; delete " + cache + " and the next start scans " + hdrFileName + " again";
}

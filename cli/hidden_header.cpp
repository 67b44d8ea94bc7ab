#include "cli/hidden_header.h"

#include <optional>
#include <system_error>

#include "cli/escape.h"
#include "table/exceptions.h"
#include "table/header_scan.h"
#include "table/header_search.h"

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

// The caller's environment and header search, the files read as they are:
// the caller's own services count the headers the table came from, and these
// are only looked at.
class LookingServices : public ScanServices {
public:
    explicit LookingServices(ScanServices& services) : services_(services) {}
    std::optional<std::string> environment(const std::string& name) override { return services_.environment(name); }
    std::optional<std::string> entryNamedIgnoringCase(const std::string& directory, const std::string& name) override
    {
        return services_.entryNamedIgnoringCase(directory, name);
    }
    std::unique_ptr<ByteSource> openForReading(const std::string& path) override
    {
        return files_.openForReading(path);
    }
    void warn(const std::string&, const std::string&, unsigned) override {}
    void trace(const std::string&) override {}

private:
    class Files : public SystemScanServices {
    public:
        void warn(const std::string&, const std::string&, unsigned) override {}
        void trace(const std::string&) override {}
    };
    ScanServices& services_;
    Files files_;
};

// The first header the scan would read that is newer than the cache. A
// header that cannot be read to its end says nothing.
std::optional<std::string> newerHeader(const std::filesystem::path& cachePath, ScanServices& services)
{
    LookingServices looking(services);
    try {
        for (const std::string& header : headersScanned(looking))
            if (isNewer(header, cachePath))
                return header;
    } catch (const CFileException&) {
    }
    return std::nullopt;
}

}  // namespace

std::string cacheHidesHeaderNote(bool empty, const std::filesystem::path& cachePath, ScanServices& services)
{
    const std::optional<std::string> header = newerHeader(cachePath, services);
    const bool newer = header.has_value();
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

#include "cli/table_source.h"

#include <new>
#include <ostream>
#include <stdexcept>

#include "cli/escape.h"
#include "cli/hidden_header.h"
#include "table/exceptions.h"
#include "table/word_map.h"

std::unique_ptr<ByteSource> CommandLineScanServices::openForReading(const std::string& path)
{
    // The first is windows.h: its open failure is the one the scan traces.
    if (headersOpened_.empty())
        lastOpened_ = path;
    headersOpened_.push_back(path);
    return SystemScanServices::openForReading(path);
}

void CommandLineScanServices::warn(const std::string& text, const std::string&, unsigned)
{
    err_ << "msgscout: " << escapeText(text) << " (no windows.h in the current directory or along INCLUDE)\n";
}

void CommandLineScanServices::trace(const std::string& line)
{
    std::string_view text = line;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    err_ << "msgscout: ";
    if (!lastOpened_.empty())
        err_ << escapeText(lastOpened_) << ": ";
    err_ << escapeText(text) << '\n';
}

namespace {

// Null when the cache is missing or unusable; only the latter is worth a word.
std::unique_ptr<CMapWordToOb> tryCache(const std::filesystem::path& cachePath, std::ostream& err)
{
    const std::string name = escapeText(cachePath.string());
    try {
        return loadCache(cachePath);
    } catch (const CArchiveException& e) {
        err << "msgscout: " << name << " is damaged (" << escapeText(e.what()) << "); reading windows.h instead\n";
    } catch (const CFileException& e) {
        err << "msgscout: " << name << " could not be read (" << escapeText(e.what())
            << "); reading windows.h instead\n";
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<CMapWordToOb> tableFromCacheOrHeader(ScanServices& services, std::ostream& err,
                                                     const std::filesystem::path& cachePath)
{
    if (auto cached = tryCache(cachePath, err)) {
        if (const std::string note = cacheHidesHeaderNote(*cached, cachePath, services); !note.empty())
            err << "msgscout: " << note << '\n';
        return cached;
    }

    auto table = std::make_unique<CMapWordToOb>();
    try {
        if (buildMap(*table, services) == 0)
            return nullptr;
    } catch (const CFileException& e) {
        // Half a header gives wrong answers with no sign of it: no table instead.
        err << "msgscout: " << escapeText(e.what()) << '\n';
        return nullptr;
    } catch (const std::length_error&) {
        err << "msgscout: windows.h defines more message numbers than the table can hold ("
            << CMapWordToOb::nMaxCount << ")\n";
        return nullptr;
    } catch (const std::bad_alloc&) {
        err << "msgscout: not enough memory to read all of windows.h\n";
        return nullptr;
    }
    return table;
}

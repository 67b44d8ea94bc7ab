#include "cli/table_source.h"

#include <new>
#include <ostream>
#include <stdexcept>

#include "cli/escape.h"
#include "cli/hidden_header.h"
#include "table/exceptions.h"
#include "table/header_search.h"
#include "table/word_map.h"

std::unique_ptr<ByteSource> CommandLineScanServices::openForReading(const std::string& path)
{
    lastOpened_ = path;
    return SystemScanServices::openForReading(path);
}

std::string whereTheHeaderWasLookedFor(const std::optional<std::string>& include)
{
    std::string where = "no windows.h in the current directory";
    if (!include)
        return where + ", and INCLUDE is not set";
    const std::vector<std::string> directories = includeDirectories(*include);
    if (directories.empty())
        return where + ", and INCLUDE names no directory";
    where += ", nor along INCLUDE in ";
    for (std::size_t i = 0; i < directories.size(); ++i)
        where += (i > 0 ? ", '" : "'") + escapeText(directories[i]) + "'";
    // A path list written the Linux way reads as one directory of that name.
    if (include->find(':') != std::string::npos && include->find(';') == std::string::npos)
        where += "; INCLUDE separates directories with ';', not ':'";
    return where;
}

void CommandLineScanServices::warn(const std::string& text, const std::string&, unsigned)
{
    err_ << "msgscout: " << escapeText(text) << " (" << whereTheHeaderWasLookedFor(environment("INCLUDE")) << ")\n";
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
                                                     const std::filesystem::path& cachePath, bool* tooFull)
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
        if (tooFull != nullptr)
            *tooFull = true;
        return nullptr;
    } catch (const std::bad_alloc&) {
        err << "msgscout: not enough memory to read all of windows.h\n";
        return nullptr;
    }
    return table;
}

#include "cli/table_source.h"

#include <new>
#include <ostream>
#include <stdexcept>

#include "cli/escape.h"
#include "cli/hidden_header.h"
#include "table/bulk_heap.h"
#include "table/exceptions.h"
#include "table/header_search.h"
#include "table/word_map.h"

std::unique_ptr<ByteSource> CommandLineScanServices::openForReading(const std::string& path)
{
    // The first is windows.h: its open failure is the one the scan traces.
    if (headersOpened_.empty())
        lastOpened_ = path;
    headersOpened_.push_back(path);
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

// The words for a cache that cannot be used, and what happens instead.
void reportUnusableCache(const std::filesystem::path& cachePath, const char* problem, const char* what,
                         std::ostream& err)
{
    err << "msgscout: " << escapeText(cachePath.string()) << problem << escapeText(what)
        << "); reading windows.h instead\n";
}

// What read gives from the cache, or empty (a null pointer, no value) when
// the cache is missing or unusable; only the latter is worth a word.
template <class Read>
auto tryReadingCache(const std::filesystem::path& cachePath, std::ostream& err, Read read) -> decltype(read(cachePath))
{
    try {
        return read(cachePath);
    } catch (const CArchiveException& e) {
        reportUnusableCache(cachePath, " is damaged (", e.what(), err);
    } catch (const CFileException& e) {
        reportUnusableCache(cachePath, " could not be read (", e.what(), err);
    }
    return {};
}

std::unique_ptr<CMapWordToOb> tryCache(const std::filesystem::path& cachePath, std::ostream& err)
{
    return tryReadingCache(cachePath, err, [](const std::filesystem::path& path) { return loadCache(path); });
}

std::optional<FlatCache> tryFlatCache(const std::filesystem::path& cachePath, std::ostream& err)
{
    return tryReadingCache(cachePath, err, [](const std::filesystem::path& path) { return readFlatCache(path); });
}

void noteHiddenHeader(bool empty, const std::filesystem::path& cachePath, ScanServices& services, std::ostream& err)
{
    if (const std::string note = cacheHidesHeaderNote(empty, cachePath, services); !note.empty())
        err << "msgscout: " << note << '\n';
}

// What the header gives, filed by fill; false after a report on err.
template <class Fill>
bool readHeader(Fill&& fill, ScanServices& services, std::ostream& err, bool* tooFull = nullptr)
{
    try {
        return fill(services) != 0;
    } catch (const CFileException& e) {
        // Half a header gives wrong answers with no sign of it: no table instead.
        err << "msgscout: " << escapeText(e.what()) << '\n';
    } catch (const std::length_error&) {
        err << "msgscout: windows.h defines more message numbers than the table can hold ("
            << CMapWordToOb::nMaxCount << ")\n";
        if (tooFull != nullptr)
            *tooFull = true;
    } catch (const std::bad_alloc&) {
        err << "msgscout: not enough memory to read all of windows.h\n";
    }
    return false;
}

}  // namespace

std::unique_ptr<CMapWordToOb> tableFromHeader(ScanServices& services, std::ostream& err, bool* tooFull)
{
    auto table = std::make_unique<CMapWordToOb>();
    if (!readHeader([&table](ScanServices& s) { return buildMap(*table, s); }, services, err, tooFull))
        return nullptr;
    return table;
}

std::unique_ptr<CMapWordToOb> tableFromCache(ScanServices& services, std::ostream& err,
                                             const std::filesystem::path& cachePath)
{
    auto cached = tryCache(cachePath, err);
    if (cached)
        noteHiddenHeader(cached->IsEmpty(), cachePath, services, err);
    return cached;
}

std::unique_ptr<CMapWordToOb> tableFromCacheOrHeader(ScanServices& services, std::ostream& err,
                                                     const std::filesystem::path& cachePath, bool* tooFull)
{
    if (auto cached = tableFromCache(services, err, cachePath))
        return cached;
    return tableFromHeader(services, err, tooFull);
}

std::optional<MessageList> messagesFromCacheOrHeader(ScanServices& services, std::ostream& err,
                                                     const std::filesystem::path& cachePath, bool forList)
{
    MessageList list;
    // The cache's bytes, a view per message, the sort's keys (twice, as they
    // are dealt) and its order: about four and a half times the file; asked
    // for as five, so that the largest cache's take two huge pages.
    std::error_code ec;
    if (const std::uintmax_t size = std::filesystem::file_size(cachePath, ec); !ec && size < (std::uintmax_t{64} << 20))
        reserveBulkHeap(static_cast<std::size_t>(size) * 5);
    if ((list.cache = tryFlatCache(cachePath, err))) {
        noteHiddenHeader(list.cache->messages.empty(), cachePath, services, err);
        list.messages = std::move(list.cache->messages);
        return list;
    }
    MessageViews& views = list.scanned.emplace();
    if (forList)
        views.askForListOrder();
    if (!readHeader([&views](ScanServices& s) { return scanMessages(views, s); }, services, err))
        return std::nullopt;
    list.messages = views.takeMessages();
    list.order = views.takeListOrder();
    return list;
}

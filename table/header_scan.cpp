#include "table/header_scan.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "table/header_parts.h"
#include "table/header_search.h"
#include "table/include_search.h"
#include "table/message_filing.h"
#include "table/piece_match.h"
#include "table/text_reader.h"
#include "table/word_map.h"

namespace {

// Parts of a mapped header searched side by side: large enough that starting
// a thread costs little beside a part, so a real windows.h (a few hundred KB)
// is searched on this thread alone.
constexpr std::size_t nPartBytes = 4 * 1024 * 1024;
constexpr std::size_t nBlockBytes = 32 * 1024;  // read into a buffer that stays in the core's cache, searched while there
constexpr unsigned nMaxThreads = 8;

// As many threads as the machine has cores, not only those this process may
// use: pinned to two cores shared with other work, eight threads searched
// faster than two (each thread is given its turns on the cores).
unsigned scanThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, nMaxThreads);
}

}  // namespace

std::size_t ByteSource::readAt(char*, std::size_t, std::uint64_t)
{
    throw std::logic_error("this file can only be read from start to end");
}

namespace {

// One scan: windows.h, and the headers it includes when it has no entry of
// its own. Without a map it reads the same files but files nothing.
class Scan {
public:
    // Neither a table nor views: the files are read and nothing is filed.
    Scan(const FilingTarget& target, ScanServices& services, const std::string& hdrName)
        : target_(target), services_(services), hdrName_(hdrName),
          search_(includeDirectories(services.environment("INCLUDE").value_or(std::string())), directoryOf(hdrName))
    {
    }

    // Reads the opened windows.h; firstEntryOnly stops at its first entry.
    void run(ByteSource& header, bool firstEntryOnly)
    {
        opened_.push_back(hdrName_);
        std::vector<IncludeLine> includes;
        if (read(header, IncludeLines{&includes, {}}, firstEntryOnly) != 0)
            return;
        seen_.insert(keyOf(header, hdrName_));
        const std::string directory = directoryOf(hdrName_);
        for (const IncludeLine& include : includes)
            follow(directory, include, 2);
    }

    const std::vector<std::string>& opened() const { return opened_; }

private:
    // The number of matching lines met.
    std::size_t read(ByteSource& header, const IncludeLines& includes, bool firstEntryOnly)
    {
        // A file of a size that parts pay for; a smaller one, or one whose
        // size says nothing of what it holds (as in /proc), is read from
        // start to end.
        if (const std::optional<std::uint64_t> size = header.sizeForReadsAt();
            filing() && size && *size >= 2 * nPartBytes)
            return fileHeaderFile(target_, header, *size, ScanLayout{nPartBytes, nBlockBytes, scanThreads()},
                                  includes);

        TextReader reader(header);
        std::string_view piece;
        std::size_t nFound = 0;
        // Only a piece that begins with '#' can match, and most lines of a
        // header do not.
        while (reader.nextPieceStartingWith('#', piece)) {
            const PieceMatch match = matchPiece(piece, msgType);
            if (match.count == 2) {
                ++nFound;
                if (firstEntryOnly)
                    break;
                if (target_.map != nullptr)
                    fileMessage(*target_.map, match.messageId, match.name);
                else if (target_.views != nullptr)
                    target_.views->file(match.messageId, match.name);
            } else if ((includes.list != nullptr && nFound == 0) || includes.visit) {
                if (const IncludeMatch include = matchIncludePiece(piece); include.matched) {
                    IncludeLine line{std::string(include.name), include.angled};
                    if (includes.list != nullptr)
                        includes.list->push_back(std::move(line));
                    else
                        includes.visit(line);  // the piece is not used after it
                }
            }
        }
        return nFound;
    }

    void follow(const std::string& fromDirectory, const IncludeLine& include, std::size_t depth)
    {
        const std::optional<std::string> path = search_.find(fromDirectory, include.name, include.angled);
        if (!path)
            return;
        // Headers include the same few files again and again: one met before
        // is not opened again to learn so.
        if (const auto known = keyByPath_.find(*path); known != keyByPath_.end() && seen_.count(known->second) != 0)
            return;
        const std::unique_ptr<ByteSource> source = services_.openForReading(*path);
        if (!source)
            return;
        const std::string key = keyOf(*source, *path);
        keyByPath_.emplace(*path, key);
        // Only a file that would be read counts against the depth.
        if (seen_.count(key) != 0 || depth > nMaxFollowedDepth)
            return;
        seen_.insert(key);
        opened_.push_back(*path);
        const std::string directory = directoryOf(*path);
        read(*source, IncludeLines{nullptr, [this, &directory, depth](const IncludeLine& inner) {
                                       follow(directory, inner, depth + 1);
                                   }},
             false);
    }

    bool filing() const { return target_.map != nullptr || target_.views != nullptr; }

    static std::string keyOf(ByteSource& source, const std::string& path)
    {
        if (const auto id = source.identity())
            return 'i' + std::to_string(id->first) + ':' + std::to_string(id->second);
        return 'p' + path;
    }

    FilingTarget target_;
    ScanServices& services_;
    std::string hdrName_;
    IncludeSearch search_;
    std::vector<std::string> opened_;
    std::unordered_set<std::string> seen_;
    std::unordered_map<std::string, std::string> keyByPath_;
};

}  // namespace

namespace {

int scanInto(const FilingTarget& target, ScanServices& services)
{
    const std::optional<std::string> hdrName = findHeader(services);
    if (!hdrName) {
        services.warn("Cannot Find File.", "Msg Scout", MB_OK_ICONEXCLAMATION);
        return 0;
    }
    const std::unique_ptr<ByteSource> header = services.openForReading(*hdrName);
    if (!header) {
        services.trace("File could not be opened ");
        return 0;
    }
    Scan(target, services, *hdrName).run(*header, false);
    return 1;
}

}  // namespace

int buildMap(CMapWordToOb& map, ScanServices& services) { return scanInto(FilingTarget{&map, nullptr}, services); }

int scanMessages(MessageViews& views, ScanServices& services)
{
    return scanInto(FilingTarget{nullptr, &views}, services);
}

std::vector<std::string> headersScanned(ScanServices& services)
{
    const std::optional<std::string> hdrName = findHeader(services);
    if (!hdrName)
        return {};
    const std::unique_ptr<ByteSource> header = services.openForReading(*hdrName);
    if (!header)
        return {};
    Scan scan(FilingTarget{}, services, *hdrName);
    scan.run(*header, true);
    return scan.opened();
}

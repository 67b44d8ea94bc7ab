#include "table/header_scan.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "table/header_parts.h"
#include "table/header_search.h"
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

int buildMap(CMapWordToOb& map, ScanServices& services)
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

    // A file of a size that parts pay for; a smaller one, or one whose size
    // says nothing of what it holds (as in /proc), is read from start to end.
    if (const std::optional<std::uint64_t> size = header->sizeForReadsAt(); size && *size >= 2 * nPartBytes) {
        fileHeaderFile(map, *header, *size, ScanLayout{nPartBytes, nBlockBytes, scanThreads()});
        return 1;
    }
    TextReader reader(*header);
    std::string_view piece;
    // Only a piece that begins with '#' can match, and most lines of a header
    // do not.
    while (reader.nextPieceStartingWith('#', piece)) {
        const PieceMatch match = matchPiece(piece, msgType);
        if (match.count == 2)
            fileMessage(map, match.messageId, match.name);
    }
    return 1;
}

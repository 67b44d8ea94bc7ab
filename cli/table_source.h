// Where the command line takes its message table from: the window's sources, in
// the window's order, but it never asks and never writes the cache.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "table/cache_file.h"
#include "table/flat_cache.h"
#include "table/header_scan.h"
#include "table/message_filing.h"
#include "table/rows.h"

class CMapWordToOb;

// The system's files and environment, with the scan's warning and diagnostic line
// on the error stream: at a terminal they are the only explanation a user gets
// for a missing table, so they are always shown.
class CommandLineScanServices : public SystemScanServices {
public:
    // The command line ends right after its answer: see leaveMappingsToExit.
    explicit CommandLineScanServices(std::ostream& err) : err_(err) { leaveMappingsToExit(); }

    std::unique_ptr<ByteSource> openForReading(const std::string& path) override;
    void warn(const std::string& text, const std::string& caption, unsigned style) override;
    void trace(const std::string& line) override;

    // The windows.h the scan opened; empty when the table came from the cache.
    const std::string& lastOpened() const { return lastOpened_; }
    // Every header the scan opened, windows.h first, then those it followed.
    const std::vector<std::string>& headersOpened() const { return headersOpened_; }
    // The table came from a kept index, as a scan that opened header gave it.
    void tableKeptFrom(const std::string& header)
    {
        lastOpened_ = header;
        headersOpened_ = {header};
    }

private:
    std::ostream& err_;
    std::string lastOpened_;  // names the file in the diagnostic line
    std::vector<std::string> headersOpened_;
};

// What follows "Cannot Find File." on the command line: where the header was
// looked for (the current directory, then each directory of include, the value
// of INCLUDE or nullopt when unset), and when include holds a ':' and no ';',
// that INCLUDE separates directories with ';'.
std::string whereTheHeaderWasLookedFor(const std::optional<std::string>& include);

// The table from the cache file at cachePath if it loads, else from the header
// scan. A damaged or unreadable cache is reported on err and the header scanned;
// one that loads but holds no message, or is older than the header, gets a note
// on err and is used all the same.
// Null when there is no table at all: the header was not found, did not open, or
// could not be read to its end (each reported on err). Unlike the window, which
// shows what it read before a failure, a script gets no half table: it could not
// tell the answers from a whole one.
// tooFull, when given, is set when the header held more numbers than the table
// can: -a and -n still answer from the index then.
std::unique_ptr<CMapWordToOb> tableFromCacheOrHeader(ScanServices& services, std::ostream& err,
                                                     const std::filesystem::path& cachePath = cacheFileName,
                                                     bool* tooFull = nullptr);

// The two halves of tableFromCacheOrHeader, for a caller that may take the
// table from elsewhere between them: the cache's table (null when it is
// missing, or unusable after its note on err), and the header scan's.
std::unique_ptr<CMapWordToOb> tableFromCache(ScanServices& services, std::ostream& err,
                                             const std::filesystem::path& cachePath);
std::unique_ptr<CMapWordToOb> tableFromHeader(ScanServices& services, std::ostream& err, bool* tooFull = nullptr);

// The messages for plain numbers and --list: one view per number, over the
// cache's bytes read flat, or over what the header scan would file into the
// table, with no table made.
struct MessageList {
    std::optional<FlatCache> cache;
    std::optional<MessageViews> scanned;
    std::vector<MessageView> messages;
    // The messages' list order when the scan made it side by side with its
    // reading (asked for with forList); nullopt otherwise.
    std::optional<std::vector<std::uint32_t>> order;
};

// From the same sources as tableFromCacheOrHeader, with the same notes and
// errors on err, the cache read flat; nullopt when there is no table at all.
std::optional<MessageList> messagesFromCacheOrHeader(ScanServices& services, std::ostream& err,
                                                     const std::filesystem::path& cachePath = cacheFileName,
                                                     bool forList = false);

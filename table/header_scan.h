// The header scan: finds windows.h (current directory, then INCLUDE), reads it
// as text in line pieces and files every "#define WM_name 0xNNNN" line in the
// message table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/types.h"

class CMapWordToOb;
class MessageViews;

// Raw bytes of an open file. read() returns 0 at the end and throws
// CFileException on a read error; the file closes when the object goes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // The file's size when it can be read at any offset (a regular file), so
    // that the scan can read parts of it side by side with readAt; nullopt
    // when it can only be read from start to end.
    virtual std::optional<std::uint64_t> sizeForReadsAt() { return std::nullopt; }
    // Up to size bytes from offset, 0 at the end; throws CFileException on a
    // read error. Called from several threads at once, and only when
    // sizeForReadsAt gave a size.
    virtual std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset);
    // The file's bytes up to the size sizeForReadsAt gave, mapped into memory
    // and held as long as the source (or to the process's end, see
    // SystemScanServices); empty when it cannot be or is not to be mapped. A page of it
    // cannot be read once the file has become shorter than that: reads from
    // it go through readMappedGuarded (table/header_parts_guard.h).
    virtual std::string_view mapForReading() { return {}; }
    // What tells the file from every other one however it is named (device
    // and inode); nullopt when the source cannot say, and its path does.
    virtual std::optional<std::pair<std::uint64_t, std::uint64_t>> identity() { return std::nullopt; }
};

// Everything the scan needs from its surroundings. The window supplies a real
// message box, the command line prints the warning, tests supply fakes.
class ScanServices {
public:
    virtual ~ScanServices() = default;
    virtual std::optional<std::string> environment(const std::string& name) = 0;  // nullopt: not set
    // The name under which directory (empty: the current directory; else its
    // path, a trailing '/' allowed) holds an entry called name: name itself
    // when such an entry exists (any kind counts), else one whose name equals
    // name but for the case of ASCII letters, the first in byte order, as
    // files copied from DOS are named (WINDOWS.H). nullopt when there is none.
    virtual std::optional<std::string> entryNamedIgnoringCase(const std::string& directory,
                                                              const std::string& name) = 0;
    // Null when path cannot be opened as a readable file.
    virtual std::unique_ptr<ByteSource> openForReading(const std::string& path) = 0;
    // A modal warning owned by the scan's window; returns when it is closed.
    virtual void warn(const std::string& text, const std::string& caption, unsigned style) = 0;
    // One line for the diagnostic output. The text comes without a line end
    // (the scan's "File could not be opened " keeps its trailing blank); ending
    // the line, with "\r\n" or whatever the channel uses, is the output's business.
    virtual void trace(const std::string& line) = 0;
};

// The operating system's environment, file system and files; the warning and
// the diagnostic line are left to the face that runs the scan.
class SystemScanServices : public ScanServices {
public:
    std::optional<std::string> environment(const std::string& name) override;
    // lstat: a name present in its directory counts, a dangling symlink too, as
    // a directory does. Such a header then fails to open and the search stops
    // there, rather than quietly reading another windows.h from INCLUDE. The
    // current directory is read by its relative name, so no path grows too
    // long for the system however deep it lies.
    std::optional<std::string> entryNamedIgnoringCase(const std::string& directory, const std::string& name) override;
    // Only a regular file opens; a directory, FIFO or device named windows.h is
    // an open failure, and opening never blocks. Read errors throw
    // CFileException(generic, errno) naming the file. It can be read at any
    // offset.
    std::unique_ptr<ByteSource> openForReading(const std::string& path) override;

    // For a process that ends soon after its scan: a large header is then
    // searched where it is mapped (mapForReading), and the mapping left to
    // the process's end rather than unmapped when the file closes. Unmapping
    // a large header after threads read it costs a flush of every core they
    // ran on (about 1.5 ms for 128 MiB here), and the end of the process
    // unmaps it with no other thread left to flush; a process that goes on
    // (the window) reads the header instead, which measured faster there
    // than mapping and unmapping it. A header larger than nMaxMappedBytes is
    // read all the same: a mapped page counts in the process's resident size
    // for as long as it stays mapped, and a header of gigabytes would then
    // seem to cost gigabytes, where reading it costs a few buffers.
    void leaveMappingsToExit() { leaveMappingsToExit_ = true; }
    static constexpr std::uint64_t nMaxMappedBytes = 256ull << 20;

private:
    bool leaveMappingsToExit_ = false;
};

// The message prefix: the scan matches "#define " msgType "%s 0x%x" and files
// each name as msgType followed by what the header gave.
inline constexpr std::string_view msgType = "WM_";

// The message box style of the scan's warning: MB_OK | MB_ICONEXCLAMATION.
inline constexpr unsigned MB_OK_ICONEXCLAMATION = 0x0030;

// As deep as compilers allow includes to nest; deeper ones are not followed.
inline constexpr std::size_t nMaxFollowedDepth = 200;

// Fills map from the header. 1 when the header was found, opened and read to its
// end (whatever it held), 0 when it was not found (after the warning) or could
// not be opened (after the diagnostic line). A read error throws CFileException,
// a full table std::length_error; entries made before either stay in map.
//
// A windows.h with no matching line of its own (MinGW-w64's, Wine's: they
// define their messages in the headers they include) has its #include lines
// followed: each included header is read by the same line rule, its entries
// filed as if its lines stood at the #include, and its own #include lines
// followed in turn. The file is looked for as a preprocessor would (see
// IncludeSearch, with INCLUDE's entries and windows.h's directory), each file
// is read once however it is named, at most nMaxFollowedDepth deep; a file
// that is not found or does not open is passed over, as the scan passes over
// a line it cannot read. #if and its kin are not looked at: every include is
// followed, as every matching line is filed. A windows.h with even one entry
// of its own is read alone, as it always was.
int buildMap(CMapWordToOb& map, ScanServices& services);

// The same scan, its messages filed as views of what the table would hold
// (see MessageViews): for a face that only lists and looks up, it makes no
// record. Results and errors as for buildMap; after an error the views are
// not to be used.
int scanMessages(MessageViews& views, ScanServices& services);

// The headers a scan reads, in the order it opens them: windows.h, and, when
// it has no matching line of its own, the headers it includes, followed as
// buildMap follows them. The files are read for their lines but nothing is
// filed; windows.h only up to its first matching line. Empty when no header is
// found or it does not open; read errors throw CFileException. Nothing is
// warned or traced.
std::vector<std::string> headersScanned(ScanServices& services);

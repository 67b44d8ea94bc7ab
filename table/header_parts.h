// The header scan's matching and filing for a header that can be read at any
// offset (a regular file) or is held in memory: searched in parts side by
// side, filed in the file's order, so the table is the one reading from start
// to end gives, walk order included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ByteSource;
class CMapWordToOb;
class MessageViews;

// Where a reading files what it finds: a table, or views of what an empty
// table would hold (exactly one of the two).
struct FilingTarget {
    CMapWordToOb* map = nullptr;
    MessageViews* views = nullptr;
};

struct ScanLayout {
    std::size_t partBytes;   // the text is cut into parts of about this size, at line starts
    std::size_t blockBytes;  // a part is read in blocks of this size
    unsigned threads;        // parts searched at once; 1: one after another on the calling thread
    // The '#' looked for with memchr even where the processor has AVX2 (for
    // tests: both searches find the same).
    bool plainSearch = false;
};

// An #include line of the header (see matchIncludePiece).
struct IncludeLine {
    std::string name;
    bool angled = false;
};

// What a reading does with the header's #include lines: nothing (the
// default); list them in order, the entries filed as if they were not there
// (for a header with no entry: once it has one, the list is left incomplete);
// or visit each at its place, every entry of the lines before it filed first
// and none of those after it.
struct IncludeLines {
    std::vector<IncludeLine>* list = nullptr;
    std::function<void(const IncludeLine&)> visit;
};

// bytes as the file has them (CR LF, 0x1A and all). Errors as for buildMap.
// Both give the number of matching lines met (each filed, repeats counted).
std::size_t fileHeaderBytes(CMapWordToOb& map, std::string_view bytes, const ScanLayout& layout,
                            const IncludeLines& includes = {});
std::size_t fileHeaderBytes(const FilingTarget& target, std::string_view bytes, const ScanLayout& layout,
                            const IncludeLines& includes = {});

// The file of size bytes behind source, searched where source maps it
// (mapForReading) and otherwise read with readAt (from several threads at
// once), as is any part whose mapped pages cannot be read. A read error
// throws CFileException; the entries of the text before it stay, as for
// buildMap. Parts after the first 0x1A may be read side by side with the
// others, but what they hold, errors included, is passed over. Views that
// asked for their list order get it (see MessageViews::askForListOrder).
std::size_t fileHeaderFile(CMapWordToOb& map, ByteSource& source, std::uint64_t size, const ScanLayout& layout,
                           const IncludeLines& includes = {});
std::size_t fileHeaderFile(const FilingTarget& target, ByteSource& source, std::uint64_t size,
                           const ScanLayout& layout, const IncludeLines& includes = {});

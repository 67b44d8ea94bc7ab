// The header scan's matching and filing for a header that can be read at any
// offset (a regular file) or is held in memory: searched in parts side by
// side, filed in the file's order, so the table is the one reading from start
// to end gives, walk order included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class ByteSource;
class CMapWordToOb;

struct ScanLayout {
    std::size_t partBytes;   // the text is cut into parts of about this size, at line starts
    std::size_t blockBytes;  // a part is read in blocks of this size
    unsigned threads;        // parts searched at once; 1: one after another on the calling thread
};

// bytes as the file has them (CR LF, 0x1A and all). Errors as for buildMap.
void fileHeaderBytes(CMapWordToOb& map, std::string_view bytes, const ScanLayout& layout);

// The file of size bytes behind source, read with readAt (from several
// threads at once). A read error throws CFileException; the entries of the
// text before it stay, as for buildMap. Parts after the first 0x1A may be read
// side by side with the others, but what they hold, errors included, is
// passed over.
void fileHeaderFile(CMapWordToOb& map, ByteSource& source, std::uint64_t size, const ScanLayout& layout);

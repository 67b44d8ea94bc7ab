// msgscout.jnk: the message table kept between runs as an object archive.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

class CFile;
class CMapWordToOb;

inline constexpr const char* cacheFileName = "msgscout.jnk";

// The table stored in the file at path. Null when the file cannot be opened as a
// readable file: the cache counts as missing. A file that opens but holds no
// readable table throws CArchiveException (its cause says why) or, for a read
// error, CFileException; nothing of a failed load is kept.
std::unique_ptr<CMapWordToOb> loadCache(const std::filesystem::path& path);

// The name of the cache file in the current directory: msgscout.jnk when it
// exists, else an entry of the same name but for case (MSGSCOUT.JNK, copied
// from a DOS disk; the format is the same), else msgscout.jnk, the name a
// store creates. Loading and storing both use it, so a store rewrites the file
// that was found.
std::string cacheFileInCurrentDirectory();

// Stores the table into the file at path, all or nothing: the bytes go to a new
// file beside it, which replaces the old one only once complete and on disk.
// An existing file keeps its mode; a symbolic link keeps pointing at the cache,
// whose file (the link's target) is the one replaced, in its own directory.
// Temporary files that a killed store left beside it are removed first.
// Throws CArchiveException (badIndex for more records than an archive can number)
// or CFileException naming path; then the old file, if any, is as it was.
void storeCache(const std::filesystem::path& path, CMapWordToOb& table);

// The same two steps on an open file, from its position on: the table as the
// one object of an archive. loadTable reads the first object whole, then
// refuses it when it is no table (badClass) or the null object (generic); a
// first object cut short is endOfFile whatever its class. It leaves the file's
// position just after the table; storeTable ends by committing the file.
std::unique_ptr<CMapWordToOb> loadTable(CFile& file);
void storeTable(CFile& file, CMapWordToOb& table);

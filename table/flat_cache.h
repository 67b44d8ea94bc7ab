// The cache file read flat, for a process that only lists or looks up: the
// (number, name) pairs straight out of the file's bytes, with no table, no
// records and nothing to free one by one. It reads the archive's byte format
// and refuses exactly the files loadTable refuses, with the same cause and
// the same words; the table's own load stays the one every other owner uses.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "table/rows.h"

// One entry per number (its name a view into bytes), with the name a loaded table would hold for it (the
// last of a number the file repeats), in the order the numbers first appear.
// Throws CArchiveException where loadTable would, the bytes after the table
// not looked at.
std::vector<MessageView> readFlatTable(std::string_view bytes);

struct FlatCache {
    std::unique_ptr<char[]> bytes;       // the file, which the names point into
    std::vector<MessageView> messages;
};

// The cache at path, as loadCache reads it: nullopt when it cannot be opened
// as a readable regular file (the cache counts as missing); CFileException for
// a read error; CArchiveException for a file that holds no readable table.
std::optional<FlatCache> readFlatCache(const std::filesystem::path& path);

// Where the header is: the current directory first, then each directory of
// the INCLUDE variable in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ScanServices;

inline constexpr const char* hdrFileName = "windows.h";

// The path of the first windows.h found, or nullopt when there is none. In the
// current directory it is the bare name (windows.h), so the file is tested and
// opened by its relative name however long the directory's absolute path; an
// INCLUDE candidate is its path as built (a relative entry gives a relative
// path), of any length. In each directory an entry named windows.h is taken
// first, else one named so but for case (WINDOWS.H), and the path then ends
// in the name as the directory holds it.
std::optional<std::string> findHeader(ScanServices& services);

// The directories an INCLUDE value names, in order: separated by ';', a run of
// them separating like one, each taken character for character (no entry is
// ever empty). findHeader, the scan's includes and the header index search
// these after the current directory.
std::vector<std::string> includeDirectories(std::string_view value);

// Where the header is: the current directory first, then each directory of
// the INCLUDE variable in order.
#pragma once

#include <optional>
#include <string>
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

// The entries of an INCLUDE value, in order: separated by ';', a run of them
// separating like one, each entry taken character for character, none empty.
std::vector<std::string> includeEntries(const std::string& value);

// Where the header is: the current directory first, then each directory of
// the INCLUDE variable in order.
#pragma once

#include <optional>
#include <string>

class ScanServices;

inline constexpr const char* hdrFileName = "windows.h";

// The path of the first windows.h found, as built (a relative INCLUDE entry
// gives a relative path), or nullopt when there is none. Paths of any length
// are used as they are.
std::optional<std::string> findHeader(ScanServices& services);

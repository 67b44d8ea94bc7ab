// A cache that loads is used as it is and the header is never read, so a
// cache that holds nothing, or one older than the header, hides the header
// without a sign. The command line says so; it never writes the cache itself.
#pragma once

#include <filesystem>
#include <string>

class ScanServices;

// One line, without "msgscout: " and the line end, for a table loaded from the
// cache at cachePath that holds no message (empty), or whose file is older than a
// header the scan would read: the windows.h the header search finds, or, when
// it defines no message itself, one of the headers it includes; empty when
// neither. windows.h is read up to its first entry, the headers it includes
// for their #include lines; nothing is filed, warned or traced.
std::string cacheHidesHeaderNote(bool empty, const std::filesystem::path& cachePath, ScanServices& services);

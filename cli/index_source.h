// The header index the command line's wider questions (-a, -n) are answered
// from, built from the windows.h the table's search finds, with INCLUDE.
#pragma once

#include <iosfwd>
#include <optional>

#include "index/header_index.h"

class ScanServices;

// The index, or nullopt when no windows.h is found (said on err when verbose). Skipped includes are reported on err: an unreadable file, one
// nested too deeply or an #include whose name is not closed on its line always, a missing file or a cycle only when verbose, since
// real trees include many compilers' headers they do not ship.
std::optional<HeaderIndex> indexFromHeader(ScanServices& services, bool verbose, std::ostream& err);

// The line that reports a skipped include, without "msgscout: " and the line end.
std::string describeSkippedInclude(const HeaderIndex& index, const IncludeProblem& problem);

// The header index the command line's wider questions (-a, -n) are answered
// from, built from the windows.h the table's search finds, with INCLUDE, and
// kept between runs (see index/index_store.h).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "index/index_store.h"

class CMapWordToOb;
class CommandLineScanServices;
class ScanServices;

// How the index is read.
struct IndexChoices {
    bool verbose = false;       // say which includes were skipped, and why nothing was kept
    bool includedOnly = false;  // windows.h's includes alone
    bool noIndex = false;       // a fresh reading; the kept indexes neither read nor written
};

// The index, or null when no windows.h is found (said on err when verbose).
// Skipped includes are reported on err: an unreadable file or one nested too
// deeply always, a missing file only when verbose, since real trees include
// many compilers' headers they do not ship. Throws std::bad_alloc when memory
// runs out.
std::unique_ptr<AnswerIndex> indexFromHeader(ScanServices& services, const IndexChoices& choices, std::ostream& err);

// The table and the index for -a, -n, -x and -N, when no cache gave the
// table. A kept index that still holds answers for the table as well, as the
// header scan gave it when the index was built, so a warm lookup reads no
// header; a build scans the header and keeps its table with the index. The
// table's notes and errors on err are the scan's, in its place before the
// index's: a scan that failed is never kept, so it is made again each time.
struct TableAndIndex {
    std::unique_ptr<CMapWordToOb> table;  // null: no table
    bool tooFull = false;                 // more numbers than the table holds
    std::unique_ptr<AnswerIndex> index;   // null: no windows.h (then ask indexFromHeader)
    TableAndIndex();
    TableAndIndex(TableAndIndex&&) noexcept;
    ~TableAndIndex();
};
TableAndIndex tableAndIndexFromHeader(CommandLineScanServices& services, const IndexChoices& choices,
                                      std::ostream& err);

// The folder of kept indexes the environment names, as IndexStore reads it.
IndexStore indexStoreOf(ScanServices& services);

// The line that reports a skipped include, without "msgscout: " and the line end.
std::string describeSkippedInclude(const IndexView& index, const IncludeProblem& problem);

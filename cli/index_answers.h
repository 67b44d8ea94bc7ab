// The command line's answers that need more than rows of the table: -a and -n
// from the header index, and every query as JSON.
#pragma once

#include <iosfwd>

#include "cli/lookups.h"

class CMapWordToOb;
class CommandLineScanServices;
struct Options;

// Whether options need answerWithIndex rather than the table's rows alone.
bool wantsIndexAnswers(const Options& options);

// Answers every operand of options (or the list) on out, problems on err; the
// worst outcome of them: invalid, then unknown, then found. services found
// and read the table, and say where it came from; haveTable is false when
// table stands empty in place of one (none found, or too full for the window).
Outcome answerWithIndex(const Options& options, const CMapWordToOb& table, bool haveTable,
                        CommandLineScanServices& services, std::ostream& out, std::ostream& err);

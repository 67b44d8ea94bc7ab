// The command line's answers that need more than rows of the table: -a and -n
// from the header index, and every query as JSON.
#pragma once

#include <iosfwd>
#include <memory>

#include "cli/lookups.h"

class AnswerIndex;
class CMapWordToOb;
class CommandLineScanServices;
struct Options;

// Whether options need answerWithIndex rather than the table's rows alone.
bool wantsIndexAnswers(const Options& options);
// Whether they ask the header index itself (-a, -n, -x, -N, a name operand).
bool needsIndex(const Options& options);

// Answers every operand of options (or the list) on out, problems on err; the
// worst outcome of them: invalid, then unknown, then found. services found
// and read the table, and say where it came from; haveTable is false when
// table stands empty in place of one (none found, or too full for the window).
// index, when set, is the one opened with the table; else it is opened here
// when the options ask for it, and left in index for the caller to free (or,
// as the process ends, not to).
Outcome answerWithIndex(const Options& options, const CMapWordToOb& table, bool haveTable,
                        CommandLineScanServices& services, std::ostream& out, std::ostream& err,
                        std::unique_ptr<AnswerIndex>& index);

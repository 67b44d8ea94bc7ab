// The list order of many messages on several threads: the messages are cut by
// sampled rows into runs that follow one another in list order, and each run
// is sorted, and handed on, on a thread of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "table/rows.h"

// Fewer messages are sorted on the calling thread alone: starting threads
// would cost more than they save.
inline constexpr std::size_t nMinMessagesForRuns = 8192;

// The most runs sortInRuns cuts for that many threads.
std::size_t runsFor(unsigned threads);

// Calls take(run, sorted) once for each run, from up to threads threads at
// once (the calling thread among them), the runs in any order: sorted holds
// the run's messages in list order, and the runs one after another, run 0
// first, are exactly listOrder's order, rows equal by rowLess in their given
// order (a run may be empty). Gives the number of runs, at most
// runsFor(threads); 1 when messages are few or threads is 1, take then called
// on this thread. What take throws, or the sort's std::bad_alloc, is thrown
// here once every thread has ended.
std::size_t sortInRuns(std::span<const MessageView> messages, unsigned threads,
                       const std::function<void(std::size_t run, std::span<const MessageView> sorted)>& take);

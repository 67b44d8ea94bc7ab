// The list order of many messages on several threads: the messages are cut by
// sampled rows into runs that follow one another in list order, and each run
// is sorted, and handed on, on a thread of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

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

// The same order made by threads that are there already (a scan's, once its
// search is done), in steps: cutAt, on one thread, sets the runs' bounds
// from sampled row keys; runOf, on any thread, gives a message's run; then
// sortRuns, on any number of threads at once, sorts the runs, each by
// whichever thread takes it, so that the runs one after another are
// listOrder's order.
class ListOrderInRuns {
public:
    // Which of n messages to sample for nRuns runs.
    static std::vector<std::size_t> sampled(std::size_t n, std::size_t nRuns);
    // The row keys of the sampled messages: at most nRuns runs, fewer for few samples.
    void cutAt(std::vector<RowKey> samples, std::size_t nRuns);
    // The run of a message of that key: messages of the same key share one.
    std::uint8_t runOf(const RowKey& key) const
    {
        std::size_t run = 0;
        while (run < cuts_.size() && !(key < cuts_[run]))
            ++run;
        return static_cast<std::uint8_t>(run);
    }
    // Sorts runs until none is left to take: keys[i] is rowKeyOf(messages[i])
    // and runs[i] its runOf. Throws std::bad_alloc; the order is then not to
    // be used.
    void sortRuns(std::span<const MessageView> messages, std::span<const RowKey> keys,
                  std::span<const std::uint8_t> runs);
    // Once every sortRuns has returned: the order of all messages.
    std::vector<std::uint32_t> take();

private:
    std::vector<RowKey> cuts_;  // run r holds the keys from cuts_[r - 1] up to cuts_[r]
    std::vector<std::vector<std::uint32_t>> sorted_;  // run by run
    std::atomic<std::size_t> nextRun_{0};
};

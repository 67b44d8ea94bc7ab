#include "table/sorted_runs.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sampled rows per run: enough that the runs come out of about equal size.
constexpr std::size_t nSamplesPerRun = 32;
// A run's number fits a byte.
constexpr unsigned nMaxRuns = 64;

// Every messages.size() / n-th message's row, for n rows at most, in list order.
std::vector<std::string> sortedSamples(std::span<const MessageView> messages, std::size_t n)
{
    const std::size_t nSamples = std::min(messages.size(), n);
    std::vector<std::string> samples;
    samples.reserve(nSamples);
    for (std::size_t i = 0; i < nSamples; ++i) {
        const MessageView& m = messages[i * messages.size() / nSamples];
        samples.push_back(formatRow(m.name, m.id));
    }
    std::sort(samples.begin(), samples.end(), [](const std::string& a, const std::string& b) { return rowLess(a, b); });
    return samples;
}

// The run of a message: the number of cuts its row does not sort before, so
// that rows equal by rowLess share their run.
std::uint8_t runOf(const MessageView& m, const std::vector<std::string_view>& cuts, std::string& row)
{
    row = formatRow(m.name, m.id);
    const auto after = std::upper_bound(cuts.begin(), cuts.end(), std::string_view(row),
                                        [](std::string_view a, std::string_view b) { return rowLess(a, b); });
    return static_cast<std::uint8_t>(after - cuts.begin());
}

}  // namespace

std::size_t runsFor(unsigned threads) { return std::clamp<std::size_t>(std::size_t{2} * threads, 1, nMaxRuns); }

std::size_t sortInRuns(std::span<const MessageView> messages, unsigned threads,
                       const std::function<void(std::size_t run, std::span<const MessageView> sorted)>& take)
{
    auto sortedOf = [](std::span<const MessageView> run) {
        std::vector<MessageView> sorted;
        sorted.reserve(run.size());
        for (const std::uint32_t i : listOrder(run))
            sorted.push_back(run[i]);
        return sorted;
    };
    if (messages.size() < nMinMessagesForRuns || threads <= 1) {
        take(0, sortedOf(messages));
        return 1;
    }

    // Twice as many runs as threads, taken by whichever thread is free, so
    // that a run that costs more (rows that share long beginnings sort in
    // several rounds) leaves the others less to wait for.
    const std::size_t nRuns = runsFor(threads);
    const std::size_t nThreads = std::min<std::size_t>(threads, nRuns);
    std::vector<std::string_view> cuts;
    cuts.reserve(nRuns);
    std::vector<std::string> samples;
    std::vector<std::uint8_t> runs(messages.size());
    std::vector<std::exception_ptr> errors(nThreads);
    std::atomic<std::size_t> nextRun{0};

    // The helpers start first and wait while this thread cuts the list; the
    // messages are shared out among the threads that did start.
    std::latch go(1);
    bool abandoned = false;            // the cuts could not be made: nothing to do
    std::optional<std::latch> placed;  // every message's run is known
    std::size_t nStarted = 1;
    auto work = [&](std::size_t thread) {
        try {
            // Each thread finds the runs of its share of the messages...
            std::string row;
            const std::size_t begin = messages.size() * thread / nStarted;
            const std::size_t end = messages.size() * (thread + 1) / nStarted;
            for (std::size_t i = begin; i < end; ++i)
                runs[i] = runOf(messages[i], cuts, row);
        } catch (...) {
            errors[thread] = std::current_exception();
        }
        placed->arrive_and_wait();
        try {
            // ... then gathers a run in the given order and sorts it, and the next.
            for (std::size_t run; (run = nextRun.fetch_add(1, std::memory_order_relaxed)) < nRuns;) {
                std::vector<MessageView> mine;
                for (std::size_t i = 0; i < messages.size(); ++i)
                    if (runs[i] == run)
                        mine.push_back(messages[i]);
                take(run, sortedOf(mine));
            }
        } catch (...) {
            if (!errors[thread])
                errors[thread] = std::current_exception();
            nextRun.store(nRuns);
        }
    };
    {
        std::vector<std::jthread> helpers;
        try {
            helpers.reserve(nThreads - 1);
            for (std::size_t thread = 1; thread < nThreads; ++thread)
                helpers.emplace_back([&work, &go, &abandoned, thread] {
                    go.wait();
                    if (!abandoned)
                        work(thread);
                });
        } catch (const std::exception&) {
            // Fewer helpers, or none: the others do their share.
        }
        nStarted = helpers.size() + 1;
        try {
            samples = sortedSamples(messages, nRuns * nSamplesPerRun);
            for (std::size_t r = 1; r < nRuns; ++r)
                cuts.push_back(samples[r * samples.size() / nRuns]);
        } catch (...) {
            abandoned = true;
            go.count_down();
            throw;  // the helpers end at once, and are joined on the way out
        }
        placed.emplace(static_cast<std::ptrdiff_t>(nStarted));
        go.count_down();
        work(0);
    }
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
    return nRuns;
}

std::vector<std::size_t> ListOrderInRuns::sampled(std::size_t n, std::size_t nRuns)
{
    const std::size_t nSamples = std::min(n, std::min<std::size_t>(nRuns, nMaxRuns) * nSamplesPerRun);
    std::vector<std::size_t> picks;
    picks.reserve(nSamples);
    for (std::size_t i = 0; i < nSamples; ++i)
        picks.push_back(i * n / nSamples);
    return picks;
}

void ListOrderInRuns::cutAt(std::vector<RowKey> samples, std::size_t nRuns)
{
    // A run of fewer than a few samples' worth is not worth its own.
    nRuns = std::clamp<std::size_t>(std::min<std::size_t>(nRuns, nMaxRuns), 1,
                                    std::max<std::size_t>(1, samples.size() / nSamplesPerRun));
    std::sort(samples.begin(), samples.end());
    cuts_.clear();
    for (std::size_t r = 1; r < nRuns; ++r)
        cuts_.push_back(samples[r * samples.size() / nRuns]);
    sorted_.assign(nRuns, {});
    nextRun_.store(0, std::memory_order_relaxed);
}

void ListOrderInRuns::sortRuns(std::span<const MessageView> messages, std::span<const RowKey> keys,
                               std::span<const std::uint8_t> runs)
{
    struct Keyed {
        RowKey key;
        std::uint32_t index;
    };
    const std::size_t nRuns = sorted_.size();
    std::vector<Keyed> mine;
    std::vector<MessageView> tied;
    for (std::size_t r; (r = nextRun_.fetch_add(1, std::memory_order_relaxed)) < nRuns;) {
        mine.clear();
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (runs[i] == r)
                mine.push_back(Keyed{keys[i], static_cast<std::uint32_t>(i)});
        // By the keys, equal ones in the given order; those that go on past
        // their keys with the same key sorted again by their whole rows.
        std::sort(mine.begin(), mine.end(), [](const Keyed& a, const Keyed& b) {
            return a.key < b.key || (a.key == b.key && a.index < b.index);
        });
        std::vector<std::uint32_t> order(mine.size());
        for (std::size_t k = 0; k < mine.size();) {
            std::size_t end = k + 1;
            if (mine[k].key.length == RowKey::kRowGoesOn)
                while (end < mine.size() && mine[end].key == mine[k].key)
                    ++end;
            if (end - k == 1) {
                order[k] = mine[k].index;
            } else {
                tied.clear();
                for (std::size_t t = k; t < end; ++t)
                    tied.push_back(messages[mine[t].index]);
                const std::vector<std::uint32_t> again = listOrder(tied);
                for (std::size_t t = 0; t < again.size(); ++t)
                    order[k + t] = mine[k + again[t]].index;
            }
            k = end;
        }
        // Each run is taken once, by one thread, and its slot is its own.
        sorted_[r] = std::move(order);
    }
}

std::vector<std::uint32_t> ListOrderInRuns::take()
{
    std::size_t n = 0;
    for (const std::vector<std::uint32_t>& run : sorted_)
        n += run.size();
    std::vector<std::uint32_t> order;
    order.reserve(n);
    for (const std::vector<std::uint32_t>& run : sorted_)
        order.insert(order.end(), run.begin(), run.end());
    return order;
}

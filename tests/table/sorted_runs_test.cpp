// The list order cut into runs sorted side by side against the one sort: the
// runs one after another are its order exactly, equal rows included, for any
// number of threads and messages, and a failure in one run reaches the caller;
// the same for the runs sorted by their keys on threads that are there.
#include "table/sorted_runs.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Names that share long beginnings (a run of them sorts in several rounds),
// names that differ only by case, and the same row more than once (a number
// filed twice): equal rows must keep their given order across the cuts.
std::vector<std::string> namesFor(std::size_t n, unsigned seed)
{
    static const char* const stems[] = {"WM_", "WM_MOUSEWHEEL_LONG_NAME_SHARED_BY_MANY_", "wm_mousewheel_long_name_",
                                        "WM_A", "WM_\x7f\x80high_", "WM_\x01low_"};
    static const char alphabet[] = "abcXYZ_019";
    std::mt19937 random(seed);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        if (!names.empty() && random() % 10 == 0) {
            names.push_back(names[random() % names.size()]);
            continue;
        }
        std::string name = stems[random() % std::size(stems)];
        for (int k = static_cast<int>(random() % 12); k > 0; --k)
            name += alphabet[random() % (sizeof alphabet - 1)];
        names.push_back(name);
    }
    return names;
}

std::vector<MessageView> messagesOf(const std::vector<std::string>& names, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<MessageView> messages;
    for (const std::string& name : names)
        messages.push_back(MessageView{name, static_cast<WORD>(random() % 4 ? random() % 0x10000 : random() % 3)});
    return messages;
}

// The runs, each as take got it, one after another by their numbers.
std::vector<MessageView> inRuns(std::span<const MessageView> messages, unsigned threads, std::size_t& nRuns)
{
    std::mutex lock;
    std::vector<std::vector<MessageView>> runs(runsFor(threads));
    std::set<std::size_t> taken;
    nRuns = sortInRuns(messages, threads, [&](std::size_t run, std::span<const MessageView> sorted) {
        const std::lock_guard<std::mutex> guard(lock);
        EXPECT_LT(run, runs.size());
        EXPECT_TRUE(taken.insert(run).second) << "run " << run << " taken twice";
        runs.at(run).assign(sorted.begin(), sorted.end());
    });
    EXPECT_EQ(taken.size(), nRuns);
    std::vector<MessageView> all;
    for (const std::vector<MessageView>& run : runs)
        all.insert(all.end(), run.begin(), run.end());
    return all;
}

bool sameViews(const std::vector<MessageView>& a, const std::vector<MessageView>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name.data() != b[i].name.data() || a[i].id != b[i].id)
            return false;  // the very view, so that of two equal rows the given one comes first
    return true;
}

}  // namespace

TEST(SortedRuns, RunsOneAfterAnotherAreTheListOrderForAnyThreadsAndSizes)
{
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, nMinMessagesForRuns - 1, nMinMessagesForRuns,
                                std::size_t{20000}}) {
        const std::vector<std::string> names = namesFor(n, static_cast<unsigned>(n));
        const std::vector<MessageView> messages = messagesOf(names, 7);
        std::vector<MessageView> expected;
        for (const std::uint32_t i : listOrder(std::span<const MessageView>(messages)))
            expected.push_back(messages[i]);
        for (const unsigned threads : {1u, 2u, 3u, 8u, 13u, 40u}) {
            std::size_t nRuns = 0;
            const std::vector<MessageView> got = inRuns(messages, threads, nRuns);
            EXPECT_TRUE(sameViews(got, expected)) << n << " messages, " << threads << " threads";
            if (n < nMinMessagesForRuns || threads == 1)
                EXPECT_EQ(nRuns, 1u) << n << " messages, " << threads << " threads";
            else
                EXPECT_GT(nRuns, 1u) << n << " messages, " << threads << " threads";
        }
    }
}

TEST(SortedRuns, AllRowsEqualStayInTheirGivenOrder)
{
    const std::vector<std::string> names(nMinMessagesForRuns + 100, "WM_SAME");
    std::vector<MessageView> messages;
    for (const std::string& name : names)
        messages.push_back(MessageView{name, 0x0005});
    std::size_t nRuns = 0;
    EXPECT_TRUE(sameViews(inRuns(messages, 8, nRuns), messages));
}

TEST(SortedRuns, WhatARunThrowsIsThrownOnceAllHaveEnded)
{
    const std::vector<std::string> names = namesFor(nMinMessagesForRuns * 2, 3);
    const std::vector<MessageView> messages = messagesOf(names, 3);
    std::mutex lock;
    std::size_t calls = 0;
    EXPECT_THROW(sortInRuns(messages, 4,
                            [&](std::size_t run, std::span<const MessageView>) {
                                {
                                    const std::lock_guard<std::mutex> guard(lock);
                                    ++calls;
                                }
                                if (run == 2)
                                    throw std::runtime_error("no room for the rows");
                            }),
                 std::runtime_error);
    EXPECT_GE(calls, 1u);
    EXPECT_LE(calls, runsFor(4));
}

// The same order made in steps by threads that are there already: cut by
// sampled keys, each message placed in its run, the runs sorted on any
// number of threads at once, give listOrder's order index for index (equal
// rows, names that share more than a key's bytes, bytes above 0x7F and all).
TEST(SortedRuns, RunsSortedByTheirKeysOnThreadsThatAreThereGiveTheListOrder)
{
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{5000}, std::size_t{30000}}) {
        const std::vector<std::string> names = namesFor(n, static_cast<unsigned>(n) + 1);
        const std::vector<MessageView> messages = messagesOf(names, 11);
        const std::vector<std::uint32_t> expected = listOrder(std::span<const MessageView>(messages));
        std::vector<RowKey> keys;
        for (const MessageView& m : messages)
            keys.push_back(rowKeyOf(m));
        for (const std::size_t nRuns : {std::size_t{1}, std::size_t{3}, std::size_t{16}, std::size_t{64}}) {
            for (const unsigned threads : {1u, 4u}) {
                ListOrderInRuns order;
                std::vector<RowKey> samples;
                for (const std::size_t i : ListOrderInRuns::sampled(n, nRuns))
                    samples.push_back(keys[i]);
                order.cutAt(samples, nRuns);
                std::vector<std::uint8_t> runs;
                for (const RowKey& key : keys)
                    runs.push_back(order.runOf(key));
                std::vector<std::thread> helpers;
                for (unsigned t = 1; t < threads; ++t)
                    helpers.emplace_back([&] { order.sortRuns(messages, keys, runs); });
                order.sortRuns(messages, keys, runs);
                for (std::thread& helper : helpers)
                    helper.join();
                EXPECT_EQ(order.take(), expected) << n << " messages, " << nRuns << " runs, " << threads << " threads";
            }
        }
    }
}

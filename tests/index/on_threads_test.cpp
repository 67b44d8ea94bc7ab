#include "index/on_threads.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/no_thread_starts.h"

namespace {

// How often each task ran, and on how many threads.
struct Runs {
    explicit Runs(std::size_t tasks) : times(new std::atomic<int>[tasks]), count(tasks)
    {
        for (std::size_t k = 0; k < count; ++k)
            times[k] = 0;
    }
    void ran(std::size_t k)
    {
        ++times[k];
        const std::lock_guard lock(idsLock);
        ids.insert(::gettid());
    }
    bool eachOnce() const
    {
        for (std::size_t k = 0; k < count; ++k)
            if (times[k] != 1)
                return false;
        return true;
    }
    std::unique_ptr<std::atomic<int>[]> times;
    std::size_t count;
    std::mutex idsLock;
    std::set<pid_t> ids;  // the kernel's: a thread's id in the C library is reused
};

TEST(OnThreads, EachTaskOnceOnUpToTheThreadsAsked)
{
    struct Case {
        std::size_t count;
        unsigned threads;
    };
    for (const Case c : {Case{0, 4}, Case{1, 8}, Case{5, 1}, Case{7, 0}, Case{1000, 2}, Case{1000, 8}, Case{3, 8},
                         Case{5000, 0}, Case{100, 20}}) {
        Runs runs(c.count);
        onThreads(c.count, c.threads, [&](std::size_t k) {
            if (k % 7 == 0)
                std::this_thread::yield();
            runs.ran(k);
        });
        EXPECT_TRUE(runs.eachOnce()) << c.count << " tasks, " << c.threads << " threads";
        const std::size_t most = c.threads == 0 ? 8 : c.threads;
        EXPECT_LE(runs.ids.size(), std::min(most, std::max<std::size_t>(c.count, 1)))
            << c.count << " tasks, " << c.threads << " threads";
    }
}

TEST(OnThreads, CallsOneAfterAnotherUseTheSameKeptThreads)
{
    // Seven helpers at most, however many calls: none started and ended per call.
    std::mutex lock;
    std::set<pid_t> ids;  // the kernel's: a thread's id in the C library is reused
    for (int call = 0; call < 40; ++call)
        onThreads(64, 8, [&](std::size_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            const std::lock_guard hold(lock);
            ids.insert(::gettid());
        });
    EXPECT_LE(ids.size(), 8u);
    EXPECT_GE(ids.size(), 1u);
}

TEST(OnThreads, TheFirstFailureIsThrownOnceTheOthersHaveStopped)
{
    // On one thread the tasks after the failing one are not begun.
    std::vector<int> ran;
    try {
        onThreads(100, 1, [&](std::size_t k) {
            ran.push_back(static_cast<int>(k));
            if (k == 5)
                throw std::runtime_error("task 5");
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 5");
    }
    EXPECT_EQ(ran.size(), 6u);

    // On many: one of the failures is thrown, after every task begun has
    // ended; most of the rest never begin.
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> begun{0};
        std::atomic<int> ended{0};
        std::atomic<int> endedWhenThrown{-1};
        try {
            onThreads(100000, 8, [&](std::size_t k) {
                ++begun;
                if (k % 1000 == 3) {
                    ++ended;
                    throw std::runtime_error("failed");
                }
                if (k % 5 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++ended;
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "failed");
            endedWhenThrown = ended.load();
        }
        EXPECT_EQ(endedWhenThrown.load(), begun.load());
        EXPECT_LT(begun.load(), 100000);
    }
}

TEST(OnThreads, CallsFromTasksAndFromSeveralThreadsAtOnceAllEnd)
{
    // Tasks that call it in turn, and callers beside each other: each of
    // them waits only for its own tasks, whichever threads are busy.
    constexpr std::size_t nOuter = 24;
    constexpr std::size_t nInner = 200;
    auto nested = [&] {
        Runs outer(nOuter);
        std::vector<std::unique_ptr<Runs>> inner;
        for (std::size_t i = 0; i < nOuter; ++i)
            inner.push_back(std::make_unique<Runs>(nInner));
        onThreads(nOuter, 8, [&](std::size_t o) {
            onThreads(nInner, 8, [&](std::size_t k) { inner[o]->ran(k); });
            outer.ran(o);
        });
        bool all = outer.eachOnce();
        for (const auto& runs : inner)
            all = all && runs->eachOnce();
        return all;
    };
    std::atomic<int> good{0};
    {
        std::vector<std::jthread> callers;
        for (int c = 0; c < 4; ++c)
            callers.emplace_back([&] {
                for (int round = 0; round < 5; ++round)
                    if (nested())
                        ++good;
            });
    }
    EXPECT_EQ(good.load(), 20);
}

TEST(OnKeptThreads, JoinSaysHowManyRanTheWorkAndNoOtherRunsItAfter)
{
    for (int round = 0; round < 300; ++round) {
        std::atomic<unsigned> ran{0};
        unsigned joined = 0;
        {
            OnKeptThreads helpers(round % 4, [&] { ++ran; });
            EXPECT_LE(helpers.given(), static_cast<unsigned>(round % 4));
            if (round % 2 == 0)
                std::this_thread::yield();
            joined = helpers.join();
            EXPECT_EQ(ran.load(), joined);
            EXPECT_LE(joined, helpers.given());
        }
        EXPECT_EQ(ran.load(), joined);
    }
    // Given time, the helpers begin it.
    std::atomic<bool> go{false};
    std::atomic<unsigned> ran{0};
    OnKeptThreads helpers(3, [&] {
        ++ran;
        go.wait(false);
    });
    ASSERT_EQ(helpers.given(), 3u);
    for (int wait = 0; wait < 5000 && ran.load() < 3; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    go = true;
    go.notify_all();
    EXPECT_EQ(helpers.join(), 3u);
}

TEST(OnThreads, WithNoThreadToBeHadTheCallerDoesItAll)
{
    // In a child of its own: the filter cannot be undone. The child's kept
    // threads, if this process had any, did not come with it: the work
    // given them is never begun, and the caller does it at the end.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Nothing may leave: the child would go on with the other tests.
        try {
            if (!forbidThreadStarts())
                ::_exit(3);
            Runs runs(3000);
            onThreads(3000, 400, [&](std::size_t k) { runs.ran(k); });
            bool thrown = false;
            try {
                onThreads(50, 400, [](std::size_t k) {
                    if (k == 20)
                        throw std::runtime_error("task 20");
                });
            } catch (const std::runtime_error&) {
                thrown = true;
            }
            ::_exit(runs.eachOnce() && runs.ids.size() == 1 && thrown ? 0 : 1);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Two kinds of tasks in one round, a step of this thread's between them:
// each task once, the step once every first task has returned (it sees all
// they did) and on the calling thread, the then tasks on any.
TEST(OnThreadsWithBetween, EachTaskOnceAndTheStepAfterEveryFirstOne)
{
    struct Case {
        std::size_t first;
        std::size_t then;
        unsigned threads;
    };
    for (const Case c : {Case{0, 0, 4}, Case{0, 50, 8}, Case{50, 0, 8}, Case{1, 1, 2}, Case{200, 300, 0},
                         Case{1000, 3, 8}, Case{3, 1000, 8}, Case{40, 40, 1}, Case{500, 500, 2}}) {
        Runs firsts(c.first);
        Runs thens(c.then);
        std::atomic<std::size_t> firstsReturned{0};
        std::size_t seenByBetween = 0;
        int betweens = 0;
        pid_t betweenOn = 0;
        onThreadsWithBetween(
            c.first,
            [&](std::size_t k) {
                if (k % 7 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                firsts.ran(k);
                ++firstsReturned;
            },
            [&] {
                ++betweens;
                betweenOn = ::gettid();
                seenByBetween = firstsReturned;
            },
            c.then,
            [&](std::size_t k) {
                if (k % 5 == 0)
                    std::this_thread::yield();
                thens.ran(k);
            },
            c.threads);
        const std::string what = std::to_string(c.first) + " first, " + std::to_string(c.then) + " then, " +
                                 std::to_string(c.threads) + " threads";
        EXPECT_TRUE(firsts.eachOnce()) << what;
        EXPECT_TRUE(thens.eachOnce()) << what;
        EXPECT_EQ(betweens, 1) << what;
        EXPECT_EQ(seenByBetween, c.first) << what;
        EXPECT_EQ(betweenOn, ::gettid()) << what;
    }
}

TEST(OnThreadsWithBetween, OnOneThreadTheFirstTheStepThenTheRest)
{
    std::vector<std::string> order;
    onThreadsWithBetween(
        3, [&](std::size_t k) { order.push_back("first" + std::to_string(k)); }, [&] { order.push_back("between"); },
        2, [&](std::size_t k) { order.push_back("then" + std::to_string(k)); }, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"first0", "first1", "first2", "between", "then0", "then1"}));
}

// A failure of either kind of task, or of the step, is thrown once every
// task begun has ended; the step is never run after a first task failed.
TEST(OnThreadsWithBetween, AFailureAnywhereIsThrownAndAFailedFirstTaskSkipsTheStep)
{
    enum Where { inFirst, inBetween, inThen };
    for (const unsigned threads : {1u, 2u, 8u})
        for (const Where where : {inFirst, inBetween, inThen}) {
            std::atomic<int> running{0};
            std::atomic<int> runningWhenThrown{-1};
            bool betweenRan = false;
            try {
                onThreadsWithBetween(
                    200,
                    [&](std::size_t k) {
                        ++running;
                        std::this_thread::sleep_for(std::chrono::microseconds(20));
                        --running;
                        if (where == inFirst && k == 150)
                            throw std::runtime_error("first");
                    },
                    [&] {
                        betweenRan = true;
                        if (where == inBetween)
                            throw std::runtime_error("between");
                    },
                    200,
                    [&](std::size_t k) {
                        ++running;
                        std::this_thread::sleep_for(std::chrono::microseconds(20));
                        --running;
                        if (where == inThen && k == 20)
                            throw std::runtime_error("then");
                    },
                    threads);
                ADD_FAILURE() << "nothing thrown";
            } catch (const std::runtime_error& e) {
                runningWhenThrown = running.load();
                EXPECT_STREQ(e.what(), where == inFirst ? "first" : where == inBetween ? "between" : "then");
            }
            EXPECT_EQ(runningWhenThrown, 0) << threads << " threads";
            // A then task may fail before the last first task has returned,
            // and the step is then not run either.
            if (where == inFirst) {
                EXPECT_FALSE(betweenRan) << threads << " threads";
            } else if (where == inBetween || threads == 1) {
                EXPECT_TRUE(betweenRan) << threads << " threads";
            }
        }
}

}  // namespace

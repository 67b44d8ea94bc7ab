// Tasks numbered 0 to count - 1 run on a few threads, this one among them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <vector>

// Runs task(k) for every k below count, each once, on up to threads threads
// (0: one per usable processor, up to 8), this one among them, and returns
// when all are done. Fewer threads are used when no more can be started.
// The first exception a task throws is thrown here once the others stop;
// tasks not yet begun are then not run.
void onThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

// The same for two kinds of tasks, first(k) for every k below firstCount,
// then(k) for every k below thenCount, in one round: this thread runs
// between() once every first task has returned (and before no then task of
// its own that it has not begun), while the others go on with the then
// tasks. A serial step that needs the first tasks done, and that the then
// tasks do not need, so costs no round of threads of its own. On one thread:
// the first tasks, between(), the then tasks. Failures as onThreads's:
// between() is not run once any task has failed.
void onThreadsWithBetween(std::size_t firstCount, const std::function<void(std::size_t)>& first,
                          const std::function<void()>& between, std::size_t thenCount,
                          const std::function<void(std::size_t)>& then, unsigned threads = 0);

// work() on up to helpers threads beside this one, each once, till join().
// The threads are kept for the process's life: started when first needed,
// parked between uses (a thread's start and end cost more than most tasks
// given it: each end gives its stack's pages back, a flush of every core's
// address cache). Those busy with other work are not waited for: fresh
// ones are started, fewer when no more can be. work must not throw, and
// must stay usable till join() returns.
class OnKeptThreads {
public:
    OnKeptThreads(unsigned helpers, std::function<void()> work);
    OnKeptThreads(const OnKeptThreads&) = delete;
    OnKeptThreads& operator=(const OnKeptThreads&) = delete;
    ~OnKeptThreads() { join(); }

    // How many threads were given the work (0: none to be had).
    [[nodiscard]] unsigned given() const { return static_cast<unsigned>(given_.size()); }

    // Waits for the threads that have begun the work to end it; those that
    // have not begun it by now never do. Returns how many ran it.
    unsigned join();

    struct Worker;

private:
    static void serve(Worker* worker);
    std::function<void()> work_;
    std::vector<Worker*> given_;
    // The rest are the pool's lock's.
    std::condition_variable ended_;
    unsigned running_ = 0;
    unsigned ran_ = 0;
    bool joined_ = false;
};

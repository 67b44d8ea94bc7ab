#include "index/on_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "table/cores.h"

struct OnKeptThreads::Worker {
    std::condition_variable wake;
    // The pool's lock's:
    OnKeptThreads* given = nullptr;  // work given, not yet begun
    Worker* nextParked = nullptr;
};

namespace {

// As many threads as were ever busy at once, kept (more than the usual
// helpers only when calls come from several threads or from tasks at once).
// A list through the workers: parking one again needs no room.
struct Pool {
    std::mutex lock;
    OnKeptThreads::Worker* parked = nullptr;

    void park(OnKeptThreads::Worker* worker)
    {
        worker->nextParked = parked;
        parked = worker;
    }
    OnKeptThreads::Worker* unpark()
    {
        OnKeptThreads::Worker* worker = parked;
        parked = worker->nextParked;
        return worker;
    }
};

// Never destroyed, nor are its workers: parked threads wait on it while the
// process ends (they are detached and touch nothing else).
Pool& pool()
{
    static Pool* const kept = new Pool;
    return *kept;
}

}  // namespace

void OnKeptThreads::serve(Worker* worker)
{
    Pool& p = pool();
    std::unique_lock lock(p.lock);
    for (;;) {
        worker->wake.wait(lock, [worker] { return worker->given != nullptr; });
        OnKeptThreads* job = std::exchange(worker->given, nullptr);
        ++job->running_;
        ++job->ran_;
        lock.unlock();
        job->work_();
        lock.lock();
        // Under the lock: the job may go as soon as it is released.
        if (--job->running_ == 0 && job->joined_)
            job->ended_.notify_one();
        p.park(worker);
    }
}

OnKeptThreads::OnKeptThreads(unsigned helpers, std::function<void()> work) : work_(std::move(work))
{
    given_.reserve(helpers);
    Pool& p = pool();
    {
        const std::lock_guard lock(p.lock);
        while (given_.size() < helpers && p.parked != nullptr) {
            Worker* worker = p.unpark();
            worker->given = this;
            given_.push_back(worker);
        }
    }
    // Once the lock is free, so that they need not wait for it on waking. A
    // worker is never destroyed; one woken for work of another's since finds
    // none of its own given and parks again.
    for (Worker* worker : given_)
        worker->wake.notify_one();
    while (given_.size() < helpers) {
        Worker* worker = nullptr;
        try {
            worker = new Worker;
            worker->given = this;  // before it starts: no lock needed
            std::thread(serve, worker).detach();
        } catch (const std::system_error&) {
            delete worker;
            break;  // no more threads to be had: those there are do it all
        } catch (const std::bad_alloc&) {
            delete worker;
            break;
        }
        given_.push_back(worker);  // room reserved: cannot throw
    }
}

unsigned OnKeptThreads::join()
{
    Pool& p = pool();
    std::unique_lock lock(p.lock);
    if (!joined_) {
        joined_ = true;
        // Those that have not begun it are parked again.
        for (Worker* worker : given_)
            if (worker->given == this) {
                worker->given = nullptr;
                p.park(worker);
            }
    }
    ended_.wait(lock, [this] { return running_ == 0; });
    return ran_;
}

void onThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task)
{
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&] {
        try {
            for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;)
                task(k);
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            next = count;
        }
    };
    if (threads == 0)
        threads = std::clamp(usableCores(), 1u, 8u);  // as the reading's threads
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    if (threads > 1) {
        OnKeptThreads helpers(threads - 1, std::ref(work));
        work();
        helpers.join();
    } else {
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void onThreadsWithBetween(std::size_t firstCount, const std::function<void(std::size_t)>& first,
                          const std::function<void()>& between, std::size_t thenCount,
                          const std::function<void(std::size_t)>& then, unsigned threads)
{
    const std::size_t count = firstCount + thenCount;
    std::atomic<std::size_t> next{0};
    // How many first tasks have returned; more than all once a task failed.
    std::atomic<std::size_t> firstDone{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto fail = [&] {
        {
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
        next = count;
        firstDone = firstCount + 1;
        firstDone.notify_all();
    };
    const auto run = [&](std::size_t t) {
        if (t >= firstCount) {
            then(t - firstCount);
        } else {
            first(t);
            if (firstDone.fetch_add(1, std::memory_order_acq_rel) + 1 == firstCount)
                firstDone.notify_all();
        }
    };
    auto work = [&] {
        try {
            for (std::size_t t; (t = next.fetch_add(1, std::memory_order_relaxed)) < count;)
                run(t);
        } catch (...) {
            fail();
        }
    };
    if (threads == 0)
        threads = std::clamp(usableCores(), 1u, 8u);  // as onThreads
    threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, count)));
    {
        OnKeptThreads helpers(threads - 1, std::ref(work));
        try {
            // Tasks of either kind while first ones are left to others, then
            // a wait for their last.
            for (;;) {
                if (firstDone.load(std::memory_order_acquire) >= firstCount)
                    break;
                const std::size_t t = next.fetch_add(1, std::memory_order_relaxed);
                if (t >= count) {
                    for (std::size_t done; (done = firstDone.load(std::memory_order_acquire)) < firstCount;)
                        firstDone.wait(done, std::memory_order_acquire);
                    break;
                }
                run(t);
            }
            if (firstDone.load(std::memory_order_acquire) == firstCount)
                between();
        } catch (...) {
            fail();
        }
        work();
        helpers.join();
    }
    if (failure)
        std::rethrow_exception(failure);
}

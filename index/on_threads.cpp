#include "index/on_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "table/cores.h"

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
    {
        std::vector<std::jthread> workers;
        try {
            for (unsigned t = 1; t < threads; ++t)
                workers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: those there are do it all.
        }
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}

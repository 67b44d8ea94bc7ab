// Tasks numbered 0 to count - 1 run on a few threads, this one among them.
#pragma once

#include <cstddef>
#include <functional>

// Runs task(k) for every k below count, each once, on up to threads threads
// (0: one per usable processor, up to 8), this one among them, and returns
// when all are done. Fewer threads are used when no more can be started.
// The first exception a task throws is thrown here once the others stop;
// tasks not yet begun are then not run.
void onThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

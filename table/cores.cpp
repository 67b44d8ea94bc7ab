#include "table/cores.h"

#include <sched.h>

#include <thread>

unsigned usableCores()
{
    // Threads beyond the cores the process may use only take turns on them.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        if (const int n = CPU_COUNT(&set); n > 0)
            return static_cast<unsigned>(n);
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

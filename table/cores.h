// How many cores this process may run on: its CPU affinity, which taskset,
// cgroups' cpusets and container limits set, not the machine's count.
#pragma once

// At least 1.
unsigned usableCores();

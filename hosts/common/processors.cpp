/*
 * Counts the CPUs in the affinity mask, falling back to the hardware thread count, then 1.
 */
#include "hosts/common/processors.h"

#include <sched.h>

#include <thread>

int usableCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails where the kernel's CPU mask is larger than the fixed-size cpu_set_t.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

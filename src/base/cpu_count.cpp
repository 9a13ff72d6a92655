/*
 * Counts the CPUs in the calling thread's affinity mask; if that call fails, hardware_concurrency
 * stands in, raised from 0 to 1.
 */
#include "base/cpu_count.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace base {

unsigned usableCpuCount() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    const int count = CPU_COUNT(&cpus);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace base

#pragma once

namespace base {

// How many CPUs this thread may run on (its affinity mask, which `taskset` and cgroup cpusets
// narrow), at least 1. std::thread::hardware_concurrency counts every CPU of the machine.
unsigned usableCpuCount();

}  // namespace base

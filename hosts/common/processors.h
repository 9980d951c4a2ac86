// How many processors a host may keep busy.
#pragma once

// The CPUs this process may run on (its affinity mask), at least 1.
int usableCpuCount();

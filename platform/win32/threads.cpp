// The Windows module renders on the thread that calls it: a frame's bands run one after another.
#include "host/platform.h"

namespace platform {

void runTasks(int count, Task task, void* context) {
    for (int i = 0; i < count; ++i) task(context, i);
}

int usableProcessors() {
    return 1;
}

}  // namespace platform

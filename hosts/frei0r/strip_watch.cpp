#include "hosts/frei0r/strip_watch.h"

namespace {

constexpr uintptr_t kMaxStrips = 64;  // MLT cuts a frame into at most one strip per processor

}  // namespace

bool seesStrips(StripWatch* watch, double time, uintptr_t source, uintptr_t destination,
                uintptr_t stripBytes, bool overlapped) {
    if (time == watch->lastTime && stripBytes != 0) {
        // Unsigned differences: equal exactly when both buffers moved by the same amount.
        const uintptr_t sourceStep = source - watch->lastSource;
        const uintptr_t destinationStep = destination - watch->lastDestination;
        const uintptr_t distance = sourceStep <= UINTPTR_MAX / 2 ? sourceStep : 0 - sourceStep;
        if (sourceStep == destinationStep && distance != 0 && distance % stripBytes == 0 &&
            distance / stripBytes < kMaxStrips && time != watch->stripTime) {
            watch->stripTime = time;
            ++watch->framesInStrips;
        }
    }
    watch->lastTime = time;
    watch->lastSource = source;
    watch->lastDestination = destination;
    return overlapped || watch->framesInStrips >= 2;
}

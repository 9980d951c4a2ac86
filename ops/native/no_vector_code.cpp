// Builds without the x86-64 form have no vector code: every row runs as before.
#include "ops/native/vector_code.h"
#include "ops/native/vector_translate.h"

int vectorLanes() {
    return 0;
}

void setVectorLanes(int) {}

void setVectorGathers(int) {}

bool vectorGathersLaneByLane() {
    return false;
}

size_t vectorTranslationCapacity(int) {
    return 0;
}

size_t translateVectorRow(const DecodedProgram (&)[4], bool, const FoldedValues&, int, uint8_t*,
                          size_t) {
    return 0;
}

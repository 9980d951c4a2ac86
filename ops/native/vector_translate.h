// The vector translator's entry, for the cache of native code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ops/machine.h"
#include "ops/native/x86_translator.h"

// Do the AVX2 form's gathers load lane by lane (else with vpgatherdd)? As serves the processor
// best, unless a test chose (setVectorGathers); part of the cache's key.
bool vectorGathersLaneByLane();

// Room for the vector code of a translation of that many instructions.
size_t vectorTranslationCapacity(int instructions);

// Vector row code (VectorRowFunction) of `lanes` lanes for programs[3] alone when single, else
// for all four. Returns the bytes written at buffer, or 0 when a program has a row without a
// vector form, stores in a cell, or the code does not fit.
size_t translateVectorRow(const DecodedProgram (&programs)[4], bool single,
                          const FoldedValues& folded, int lanes, uint8_t* buffer, size_t capacity);

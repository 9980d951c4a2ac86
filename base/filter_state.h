// The per-instance record kept by the host in specsHandle: the evaluation context that channel
// programs read, the pixel walk, editor flags, the compiled programs, the threads a frame may be
// rendered on (0 or 1: the calling thread alone, as a zero-filled record starts) and the live
// parameters.
// The host finds the parameters at byte 26046 (the FLTD resource says so), so the record is
// byte-packed and padded with reserved space to keep that position on 32- and 64-bit builds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/param_block.h"
#include "base/program.h"

constexpr int kParamsOffset = 26046;
constexpr int kFilterStateSize = 34346;

// Every field of the record before the reserved space, in order. Used twice: once to measure
// the fields, once in the record itself, so the reserved space is derived, not counted by hand.
#define TINCTOR_FILTER_STATE_FIELDS \
    /* Evaluation context. */       \
    int32_t column;                 \
    int32_t left;                   \
    int32_t right;                  \
    int32_t row;                    \
    int32_t top;                    \
    int32_t bottom;                 \
    int32_t channel;                \
    int32_t channelMin;             \
    int32_t channelMax;             \
    int32_t ctl[8];                 \
    int32_t frame;                  \
    int32_t frameMin;               \
    int32_t frameMax;               \
    int16_t rndIndexA;              \
    int16_t rndIndexB;              \
    int32_t rndTable[56];           \
    uint8_t mapTable[4][256];       \
    int16_t sineTable[1024];        \
    uint16_t arctanTable[1024];     \
    uint16_t vectorTable[1024];     \
    int32_t cells[256];             \
    /* Pixel walk. */               \
    int32_t srcRowBytes;            \
    int32_t dstRowBytes;            \
    uint8_t* srcBase;               \
    uint8_t* srcRow;                \
    uint8_t* dstRow;                \
    uint8_t* srcPixel;              \
    uint8_t* dstPixel;              \
    /* Editor state. */             \
    int32_t needsCompile;           \
    int16_t previewDirty;           \
    int16_t animate;                \
    int32_t animateStep;            \
    /* Compiled programs. */        \
    CompileStatus status;           \
    ChannelProgram program[4];      \
    /* Threads per frame. */        \
    int32_t renderThreads;

#pragma pack(push, 1)
struct FilterStateFieldsProbe {
    TINCTOR_FILTER_STATE_FIELDS
};

struct FilterState {
    TINCTOR_FILTER_STATE_FIELDS
    uint8_t reserved[kParamsOffset - sizeof(FilterStateFieldsProbe)];
    ParamBlock params;  // the live parameters; the last field of the record
};
#pragma pack(pop)

static_assert(offsetof(FilterState, cells) == 7476);
static_assert(offsetof(FilterState, srcBase) == 8508);
static_assert(offsetof(FilterState, status) == 8540 + 5 * (sizeof(void*) - 4));
static_assert(offsetof(FilterState, params) == kParamsOffset);
static_assert(sizeof(FilterState) == kFilterStateSize);

// Handed to every dialog run: four 32-bit fields on the module's own platform (addresses widen
// on 64-bit builds).
struct DialogBinding {
    int32_t sliderOnly;  // 1 for the slider dialog (template 102)
    struct HostVideoRecord* video;
    FilterState* state;
    ParamBlock* params;
};

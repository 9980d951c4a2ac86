// The 8300-byte parameter record: mode flags, sliders, enable flags, texts and the four formulas.
// It is also a file format (the module's PARM resource), so every offset is fixed and asserted.
// Packed to byte alignment: inside the filter state it starts at the odd-looking position 26046.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kParamBlockSize = 8300;
constexpr int kFormulaCapacity = 1024;  // bytes per formula, NUL included
constexpr int kTextCapacity = 256;

#pragma pack(push, 1)
struct ParamBlock {
    int32_t size;
    int32_t standalone;  // 0 editor module, 1 custom filter
    int32_t singleExpression;
    int32_t sliderValue[8];
    int32_t hasControls;
    int32_t reserved[3];
    int32_t mapEnabled[4];
    int32_t sliderEnabled[8];
    char title[kTextCapacity];
    char author[kTextCapacity];
    char moduleName[kTextCapacity];
    char copyright[kTextCapacity];
    char mapName[4][kTextCapacity];
    char sliderName[8][kTextCapacity];
    char formula[4][kFormulaCapacity];  // B, G, R, A
};
#pragma pack(pop)

static_assert(alignof(ParamBlock) == 1);
static_assert(offsetof(ParamBlock, size) == 0);
static_assert(offsetof(ParamBlock, standalone) == 4);
static_assert(offsetof(ParamBlock, singleExpression) == 8);
static_assert(offsetof(ParamBlock, sliderValue) == 12);
static_assert(offsetof(ParamBlock, hasControls) == 44);
static_assert(offsetof(ParamBlock, reserved) == 48);
static_assert(offsetof(ParamBlock, mapEnabled) == 60);
static_assert(offsetof(ParamBlock, sliderEnabled) == 76);
static_assert(offsetof(ParamBlock, title) == 108);
static_assert(offsetof(ParamBlock, author) == 364);
static_assert(offsetof(ParamBlock, moduleName) == 620);
static_assert(offsetof(ParamBlock, copyright) == 876);
static_assert(offsetof(ParamBlock, mapName) == 1132);
static_assert(offsetof(ParamBlock, sliderName) == 2156);
static_assert(offsetof(ParamBlock, formula) == 4204);
static_assert(sizeof(ParamBlock) == kParamBlockSize);

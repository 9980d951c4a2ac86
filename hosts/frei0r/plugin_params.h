// The plugin's parameters as a frei0r host sees them (one table of rows), the values a host has
// set, and the parameter block they make: module defaults, then the settings file, then every
// parameter the host has set.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include "hosts/common/module_loader.h"
#include "hosts/common/status.h"
#include "hosts/frei0r/frei0r_api.h"
#include "params/param_block.h"

// Positions in the table; hosts that set parameters by position (ffmpeg) see this order, so
// the ones most often given come first. Rate and count are numbers given as text: a frei0r
// double lies in 0..1, and panels built from the plugin's description keep it there.
enum PluginParam : int {
    kParamBlue,
    kParamGreen,
    kParamRed,
    kParamAlpha,  // also the single expression
    kParamSettings,
    kParamRate,
    kParamCount,
    kParamSingle,  // after the strings and numbers: ffmpeg takes no empty value for a flag
    kParamSlider0,
    kParamTotal = kParamSlider0 + 8,  // number of rows
};

struct PluginParamRow {
    const char* name;  // MLT also takes a parameter by this name
    int type;          // F0R_PARAM_*
    const char* explanation;
};

// clang-format off
inline constexpr PluginParamRow kPluginParams[] = {
    {"blue",     F0R_PARAM_STRING, "Formula of the blue channel (empty: the settings file's, else b)"},
    {"green",    F0R_PARAM_STRING, "Formula of the green channel (empty: the settings file's, else g)"},
    {"red",      F0R_PARAM_STRING, "Formula of the red channel (empty: the settings file's, else r)"},
    {"alpha",    F0R_PARAM_STRING, "Formula of the alpha channel, also the single expression"},
    {"settings", F0R_PARAM_STRING, "Settings file (.vxs) or built custom filter (.mtx): sliders and formulas"},
    {"rate",     F0R_PARAM_STRING, "Frames per second, a number: the frame number is time x rate (empty or 0: frames are counted)"},
    {"count",    F0R_PARAM_STRING, "Frames in the clip, a number, as the formulas see it (empty or 0: 1)"},
    {"single",   F0R_PARAM_BOOL,   "Single expression: the alpha formula computes all four channels"},
    {"slider0",  F0R_PARAM_DOUBLE, "Slider 0 (0..1 for 0..255)"},
    {"slider1",  F0R_PARAM_DOUBLE, "Slider 1 (0..1 for 0..255)"},
    {"slider2",  F0R_PARAM_DOUBLE, "Slider 2 (0..1 for 0..255)"},
    {"slider3",  F0R_PARAM_DOUBLE, "Slider 3 (0..1 for 0..255)"},
    {"slider4",  F0R_PARAM_DOUBLE, "Slider 4 (0..1 for 0..255)"},
    {"slider5",  F0R_PARAM_DOUBLE, "Slider 5 (0..1 for 0..255)"},
    {"slider6",  F0R_PARAM_DOUBLE, "Slider 6 (0..1 for 0..255)"},
    {"slider7",  F0R_PARAM_DOUBLE, "Slider 7 (0..1 for 0..255)"},
};
// clang-format on
static_assert(std::size(kPluginParams) == kParamTotal);
static_assert(kPluginParams[kParamRate].type == F0R_PARAM_STRING);
static_assert(kPluginParams[kParamCount].type == F0R_PARAM_STRING);
static_assert(kPluginParams[kParamSingle].type == F0R_PARAM_BOOL);
static_assert(kPluginParams[kParamSlider0].type == F0R_PARAM_DOUBLE);

// What the host has set. A formula counts as set when it is not empty; sliders are frei0r
// doubles 0..1; rate and count keep the text given and the number read from it (0 when the
// text is not a number, which buildPluginParams reports).
struct PluginValues {
    std::string formula[4];
    bool single = false;
    std::string settings;
    double slider[8] = {};
    std::string rateText;
    std::string countText;
    double rate = 0;   // frames per second; 0: frames are counted
    double count = 0;  // the clip's frame count; 0: unknown, taken as 1
    bool set[kParamTotal] = {};
};

// Stores the host's value for parameter `index` (param points to a double, or to a char* for
// strings, as frei0r passes them). Out-of-range values are clamped, a null string is empty.
// Returns true when the value changed.
bool setPluginValue(PluginValues* values, int index, const void* param);

// Writes the value of parameter `index` where param points. Strings are given as pointers into
// `values`, valid until the next change.
void getPluginValue(const PluginValues& values, int index, void* param);

// A slider double 0..1 as the byte the module works with: 0..255, rounded.
int32_t sliderByte(double value);

// The frame count the module sees: the count given, or 1 when none was given.
int32_t clipTotal(double count);

// A rate or count as text: a decimal number (a comma taken as the decimal point, as some hosts
// write one in their locale), spaces around it allowed, empty for 0. Negative values become 0,
// larger ones than `max` become `max`. False when the text is no number.
bool parsePluginNumber(const std::string& text, double max, double* value);

// The parameter block for these values: the module's embedded block (or, for a built custom
// filter, the one it carries), the settings file's sliders and formulas over it, then every
// parameter the host set. A file that cannot be read or a formula that does not fit is an error.
Status buildPluginParams(const Module& module, const PluginValues& values, ParamBlock* params);

// The first formula among those the block renders with (the fourth alone in single-expression
// mode) that does not compile, as a message naming the channel, where and why; empty when all
// compile.
std::string formulaProblem(const Module& module, const ParamBlock& params);

/*
 * Keeps the values a host sets one at a time and turns them into the parameter block that frames
 * are rendered with. setPluginValue stores a value and says whether it changed; the caller then
 * marks the instance dirty, and the next frame runs buildPluginParams, which layers the values
 * over the defaults and the file, and then formulaProblem on the finished block. A bad number is
 * accepted when set and is reported only by that build. Nothing here locks: the callers in
 * plugin.cpp hold the instance's mutex.
 */
#include "hosts/frei0r/plugin_params.h"

#include <strings.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hosts/common/module_file.h"
#include "hosts/common/settings_status.h"
#include "params/settings.h"

namespace {

// Indexed like ParamBlock's formulas and like kParamBlue..kParamAlpha, so one index serves all
// three.
constexpr const char* kChannelNames[4] = {"blue", "green", "red", "alpha"};

// An infinity of either sign gives low too, not high.
double clampDouble(double value, double low, double high) {
    if (!std::isfinite(value) || value < low) return low;  // NaN too
    return value > high ? high : value;
}

constexpr double kMaxRate = 1e6;
constexpr double kMaxCount = static_cast<double>(INT32_MAX);

// The text field of a string parameter, of PluginValues or const PluginValues.
template <typename Values>
auto* textField(Values* values, int index) {
    // The default case is right only for the four formula rows; both callers first check that the
    // row holds a string.
    switch (index) {
        case kParamSettings:
            return &values->settings;
        case kParamRate:
            return &values->rateText;
        case kParamCount:
            return &values->countText;
        default:
            return &values->formula[index - kParamBlue];
    }
}

bool isCustomFilterPath(const std::string& path) {
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".mtx") == 0;
}

// A built custom filter's parameter block, as the builder reads the module file.
Status loadCustomFilterParams(const std::string& path, ParamBlock* params) {
    CustomFilterInfo info;
    Status read = readCustomFilterFile(path, &info, "the custom filter ");
    if (!read.ok) return read;
    if (!info.hasParams) {
        return failure("'%s' has no parameter block (PARM resource)", path.c_str());
    }
    *params = info.params;
    return Status::success();
}

}  // namespace

bool setPluginValue(PluginValues* values, int index, const void* param) {
    if (index < 0 || index >= kParamTotal || param == nullptr) return false;
    // The first set counts as a change even when it equals the default: a slider never set leaves
    // the file's value alone, while one set to 0 replaces it.
    const bool wasSet = values->set[index];
    values->set[index] = true;
    if (kPluginParams[index].type == F0R_PARAM_STRING) {
        const char* text = *static_cast<const char* const*>(param);
        std::string* field = textField(values, index);
        const std::string next = text != nullptr ? text : "";
        if (wasSet && *field == next) return false;
        *field = next;
        if (index == kParamRate || index == kParamCount) {
            double* number = index == kParamRate ? &values->rate : &values->count;
            // The parser leaves the number untouched on failure, so an earlier rate would stay in
            // force without the reset to 0.
            if (!parsePluginNumber(next, index == kParamRate ? kMaxRate : kMaxCount, number)) {
                *number = 0;
            }
        }
        return true;
    }
    const double given = *static_cast<const double*>(param);
    if (index == kParamSingle) {
        const bool single = std::isfinite(given) && given >= 0.5;
        const bool changed = !wasSet || values->single != single;
        values->single = single;
        return changed;
    }
    double* field = &values->slider[index - kParamSlider0];
    // Clamped before the comparison: 1.5 after 1.0 is no change, and a NaN, which would differ
    // from itself every time, is never stored.
    const double value = clampDouble(given, 0, 1);
    const bool changed = !wasSet || *field != value;
    *field = value;
    return changed;
}

void getPluginValue(const PluginValues& values, int index, void* param) {
    if (index < 0 || index >= kParamTotal || param == nullptr) return;
    if (kPluginParams[index].type == F0R_PARAM_STRING) {
        *static_cast<const char**>(param) = textField(&values, index)->c_str();
        return;
    }
    double* out = static_cast<double*>(param);
    if (index == kParamSingle) {
        *out = values.single ? 1.0 : 0.0;
    } else {
        *out = values.slider[index - kParamSlider0];
    }
}

// Halves round up: 0.5 gives 127.5 and so 128.
int32_t sliderByte(double value) {
    return static_cast<int32_t>(std::lround(clampDouble(value, 0, 1) * 255.0));
}

bool parsePluginNumber(const std::string& text, double max, double* value) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        *value = 0;
        return true;
    }
    std::string number = text.substr(first, text.find_last_not_of(' ') + 1 - first);
    // Only the first comma is replaced: " 29,97 " reads as 29.97, but "1,000" is 1 and "1,000,5"
    // is refused.
    if (const size_t comma = number.find(','); comma != std::string::npos) number[comma] = '.';
    double read = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), read);
    // from_chars stops at the first character it cannot use, so "25fps" fails the end test; it
    // also accepts "inf" and "nan", which the last test refuses.
    if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(read)) {
        return false;
    }
    *value = clampDouble(read, 0, max);
    return true;
}

int32_t clipTotal(double count) {
    // Fractions are dropped, 250.9 to 250, and clamping first keeps the cast within int32.
    const double whole = std::floor(clampDouble(count, 0, static_cast<double>(INT32_MAX)));
    return whole >= 1 ? static_cast<int32_t>(whole) : 1;
}

Status buildPluginParams(const Module& module, const PluginValues& values, ParamBlock* params) {
    *params = module.defaultParams();
    if (isCustomFilterPath(values.settings)) {
        Status loaded = loadCustomFilterParams(values.settings, params);
        if (!loaded.ok) return loaded;
    } else if (!values.settings.empty()) {
        // An errno left by an earlier call would otherwise still stand after a load that sets
        // none.
        errno = 0;
        Status loaded = settingsFileStatus(
            loadSettingsFile(values.settings.c_str(), params, LongFormulas::Refuse),
            values.settings);
        if (!loaded.ok) return loaded;
    }
    for (int i = 0; i < 4; ++i) {
        const std::string& text = values.formula[i];
        if (text.empty()) continue;
        // A text of exactly kFormulaCapacity bytes is refused too, as the last byte is kept for
        // the terminating zero.
        if (text.size() >= static_cast<size_t>(kFormulaCapacity)) {
            return failure("the %s formula is %zu bytes long; a formula holds at most %d",
                           kChannelNames[i], text.size(), kFormulaCapacity - 1);
        }
        // Clears the whole field, so that no tail of a longer default or file formula follows a
        // shorter one.
        std::memset(params->formula[i], 0, kFormulaCapacity);
        std::memcpy(params->formula[i], text.data(), text.size());
    }
    double number = 0;
    // Parsed again only to report bad text; the number is dropped, since the block carries neither
    // rate nor count.
    if (!parsePluginNumber(values.rateText, kMaxRate, &number)) {
        return failure("the rate '%s' is not a number of frames per second",
                       escapeControlBytes(values.rateText).c_str());
    }
    if (!parsePluginNumber(values.countText, kMaxCount, &number)) {
        return failure("the count '%s' is not a number of frames",
                       escapeControlBytes(values.countText).c_str());
    }
    if (values.set[kParamSingle]) params->singleExpression = values.single ? 1 : 0;
    for (int i = 0; i < 8; ++i) {
        if (values.set[kParamSlider0 + i]) params->sliderValue[i] = sliderByte(values.slider[i]);
    }
    return Status::success();
}

std::string formulaProblem(const Module& module, const ParamBlock& params) {
    // Single-expression mode starts at 3, so faults in the three unused formulas do not stop the
    // filter.
    for (int i = params.singleExpression != 0 ? 3 : 0; i < 4; ++i) {
        int32_t start = 0;
        int32_t end = 0;
        int32_t length = 0;
        char reason[128] = {};
        if (module.checkFormula()(params.formula[i], &start, &end, &length, reason,
                                  sizeof reason) == 0) {
            continue;
        }
        const char* which = params.singleExpression != 0 ? "single" : kChannelNames[i];
        // failure serves only to format the text here; its status is dropped.
        return failure("the %s formula does not compile (characters %d..%d: %s)", which, start, end,
                       reason)
            .message;
    }
    return {};
}

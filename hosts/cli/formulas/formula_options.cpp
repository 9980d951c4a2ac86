/*
 * Puts the formula options on a command and turns what was given into a ParamBlock, each source
 * over the one before: module defaults or the block of --params-from, settings file, --formula,
 * the channel options, -e, sliders. addFormulaOptions and the parse of the command line must come
 * first, because the other functions ask the stored CLI::Option pointers how often an option
 * occurred. The first mistake ends the work with a failed Status, and *params may then hold part
 * of the changes.
 */
#include "hosts/cli/formulas/formula_options.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "hosts/common/module_file.h"
#include "hosts/common/settings_status.h"
#include "params/settings.h"

namespace {

constexpr const char* kOptionNames[4] = {"-b", "-g", "-r", "-a"};

// An optional minus sign and at least one digit: the form of a number, whatever its size.
bool isInteger(const char* from, const char* to) {
    if (from < to && *from == '-') ++from;
    if (from == to) return false;
    for (const char* p = from; p < to; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

bool parseNumber(const char* from, const char* to, int* value) {
    if (from == to) return false;
    // from_chars skips no spaces and takes no plus sign; a number too large for an int gives an
    // error, and text after the number leaves `end` short of `to`.
    const auto [end, error] = std::from_chars(from, to, *value);
    return error == std::errc{} && end == to;
}

Status setFormula(ParamBlock* params, int channel, const std::string& text, const char* option) {
    // A size equal to the capacity is refused too: the last byte stays free for the NUL. Both
    // checks precede the writing, so a refused formula leaves the channel as it was.
    if (text.size() >= static_cast<size_t>(kFormulaCapacity)) {
        return failure("%s: the formula is %zu bytes long; a formula holds at most %d", option,
                       text.size(), kFormulaCapacity - 1);
    }
    if (text.find('\0') != std::string::npos)
        return failure("%s: the formula holds a NUL byte", option);
    // Clears the whole field, so nothing of a longer earlier formula stays behind the new one.
    std::memset(params->formula[channel], 0, kFormulaCapacity);
    std::memcpy(params->formula[channel], text.data(), text.size());
    return Status::success();
}

// Why a settings file did not load, from a look at its first bytes.

}  // namespace

// CLI11 writes into *options while it parses, so the object must live and stay in place until
// then.
void addFormulaOptions(CLI::App* command, FormulaOptions* options) {
    const char* names[4] = {"-b,--blue", "-g,--green", "-r,--red", "-a,--alpha"};
    const char* help[4] = {
        "Formula of the blue channel (default: b)", "Formula of the green channel (default: g)",
        "Formula of the red channel (default: r)", "Formula of the alpha channel (default: a)"};
    for (int i = 0; i < 4; ++i) {
        options->given[i] = command->add_option(names[i], options->formula[i], help[i])
                                ->option_text("EXPR")
                                ->group("Formulas");
    }
    options->allGiven = command
                            ->add_option("--formula", options->all,
                                         "The same formula for all four channels, each reading "
                                         "its own c (-b -g -r -a override it)")
                            ->option_text("EXPR")
                            ->group("Formulas");
    options->singleGiven =
        command
            ->add_option("-e,--expression", options->single,
                         "Single-expression mode: one formula run once per pixel, its one value "
                         "stored in all four bytes (blue, green, red and alpha alike; c is the "
                         "blue byte)")
            ->option_text("EXPR")
            ->group("Formulas");
    // An option bound to a vector would otherwise take the arguments after it as further values;
    // this way each --ctl takes one, and the option can be repeated.
    command->add_option("--ctl", options->controls, "Slider N (0..7) at value V (0..255)")
        ->option_text("N=V")
        ->allow_extra_args(false)
        ->group("Formulas");
    command
        ->add_option("--settings", options->settings,
                     "Sliders and formulas from a settings file (.vxs); other options "
                     "override it")
        ->option_text("FILE")
        ->group("Formulas");
    command
        ->add_option("--params-from", options->paramsFrom,
                     "Start from the parameters of a custom filter module (.mtx) instead of the "
                     "module's own")
        ->option_text("FILE")
        ->group("Formulas");
}

Status buildParams(const Module& module, const FormulaOptions& options, ParamBlock* params) {
    *params = module.defaultParams();
    if (!options.paramsFrom.empty()) {
        CustomFilterInfo info;
        Status read = readCustomFilterFile(options.paramsFrom, &info);
        if (!read.ok) return read;
        // A module without parameters is an error, so the defaults set above do not take their
        // place unnoticed.
        if (!info.hasParams) {
            return failure("'%s' has no parameter block (PARM resource)",
                           options.paramsFrom.c_str());
        }
        *params = info.params;
    }
    return applyFormulaOptions(options, params);
}

Status applyFormulaOptions(const FormulaOptions& options, ParamBlock* params) {
    if (!options.settings.empty()) {
        // Cleared so that a value left by an earlier call is not taken for one of this load.
        errno = 0;
        Status loaded = settingsFileStatus(
            loadSettingsFile(options.settings.c_str(), params, LongFormulas::Refuse),
            options.settings);
        if (!loaded.ok) return loaded;
    }
    // Asks for occurrence, not for text: an option given with an empty formula still counts.
    if (options.allGiven->count() > 0) {
        if (options.singleGiven->count() > 0) {
            return failure(
                "--formula sets four formulas and -e one for all four bytes: give one of them");
        }
        for (int i = 0; i < 4; ++i) {
            Status set = setFormula(params, i, options.all, "--formula");
            if (!set.ok) return set;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (options.given[i]->count() == 0) continue;
        Status set = setFormula(params, i, options.formula[i], kOptionNames[i]);
        if (!set.ok) return set;
    }
    if (options.singleGiven->count() > 0) {
        // -e writes to index 3, the place of -a, so the two exclude each other; -b, -g and -r are
        // accepted beside it.
        if (options.given[3]->count() > 0) {
            return failure("-a and -e both set the alpha formula (the single expression)");
        }
        Status set = setFormula(params, 3, options.single, "-e");
        if (!set.ok) return set;
        params->singleExpression = 1;
    }
    for (const std::string& control : options.controls) {
        const char* text = control.c_str();
        const char* equals = std::strchr(text, '=');
        int slider = -1;
        int value = -1;
        // The form is checked apart from the range, for a fitting message: 3=300 has the form and
        // fails on the range, 3=x fails here. In 1=2=3 the text after the first = is no number.
        if (equals == nullptr || !isInteger(text, equals) ||
            !isInteger(equals + 1, text + control.size())) {
            return failure("--ctl '%s': expected N=V, for example --ctl 0=128", text);
        }
        if (!parseNumber(text, equals, &slider) || slider < 0 || slider > 7) {
            return failure("--ctl '%s': there is no slider %.*s; sliders are numbered 0..7", text,
                           static_cast<int>(equals - text), text);
        }
        if (!parseNumber(equals + 1, text + control.size(), &value) || value < 0 || value > 255) {
            return failure("--ctl '%s': the value %s is out of the slider's range 0..255", text,
                           equals + 1);
        }
        // A slider given twice keeps its last value.
        params->sliderValue[slider] = value;
    }
    return Status::success();
}

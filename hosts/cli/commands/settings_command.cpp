/*
 * Registers the settings command with its save and show children, then carries out whichever was
 * parsed. Saving builds a ParamBlock from the formula options and the module, and writes it
 * through a temporary file; showing loads a ParamBlock and prints it. The options object must
 * outlive parsing, since CLI11 writes into its fields and the run function asks its save pointer
 * which child was chosen.
 */
#include "hosts/cli/commands/settings_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/cli/formulas/diagnostics.h"
#include "hosts/cli/outputs/output_file.h"
#include "params/settings.h"

namespace {

// A formula's lines one below the other, the later ones indented under the first.
void printFormula(const char* name, const char* text) {
    std::printf("%-6s ", name);
    for (const char* p = text; *p != 0; ++p) {
        // A CR before an LF is dropped so that the pair breaks the line once, while a lone CR
        // still breaks it. At the last character p[1] is the terminating zero.
        if (*p == '\r' && p[1] == '\n') continue;
        if (*p == '\n' || *p == '\r') {
            std::printf("\n%-6s ", "");
        } else {
            std::fputs(escapeControlBytes(std::string(1, *p)).c_str(), stdout);
        }
    }
    std::putchar('\n');
}

}  // namespace

CLI::App* addSettingsCommand(CLI::App* app, SettingsOptions* o) {
    CLI::App* settings = app->add_subcommand("settings", "Write or show a settings file (.vxs)");
    settings->require_subcommand(1);
    o->save = settings->add_subcommand(
        "save", "Write the sliders and formulas given (over the module's defaults) to FILE");
    o->save->add_option("FILE", o->savePath, "Settings file (.vxs) to write")->required();
    addFormulaOptions(o->save, &o->formulas);
    o->show = settings->add_subcommand("show", "Print the sliders and formulas of FILE");
    o->show->add_option("FILE", o->showPath, "Settings file (.vxs) to read")->required();
    return settings;
}

int runSettingsCommand(const Module& module, const SettingsOptions& o, Status* status) {
    if (o.save->parsed()) {
        ParamBlock params;
        *status = buildParams(module, o.formulas, &params);
        if (!status->ok) return 1;
        // Written beside the file and renamed over it, so a full disk keeps the old one.
        OutputFile output(o.savePath);
        *status = output.ready();
        if (!status->ok) return 1;
        // Cleared so that an errno seen afterwards cannot stem from an earlier call.
        errno = 0;
        *status = settingsFileStatus(saveSettingsFile(output.temporaryPath().c_str(), params),
                                     o.savePath);
        if (status->ok) *status = output.commit();
        return status->ok ? 0 : 1;
    }
    // Exactly one child is required at parsing, so no save means show.
    ParamBlock params{};
    errno = 0;
    *status = settingsFileStatus(
        loadSettingsFile(o.showPath.c_str(), &params, LongFormulas::Refuse), o.showPath);
    if (!status->ok) return 1;
    std::printf("sliders");
    for (int i = 0; i < 8; ++i) std::printf(" %d", static_cast<int>(params.sliderValue[i]));
    std::putchar('\n');
    for (int i = 0; i < 4; ++i) {
        // The last byte is forced to zero, so printing stops even if a formula fills its whole
        // field.
        char text[kFormulaCapacity];
        std::memcpy(text, params.formula[i], sizeof text);
        text[kFormulaCapacity - 1] = 0;
        printFormula((std::string(kChannelNames[i]) + ":").c_str(), text);
    }
    return 0;
}

// tinctor: a host for the Tinctor module on the command line. It loads the module, gives it
// frames through xFilter as a video host does, and checks formulas with its compiler.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>

#include "hosts/cli/check_command.h"
#include "hosts/cli/ffmpeg_util.h"
#include "hosts/cli/render_command.h"
#include "hosts/cli/settings_command.h"
#include "hosts/common/module_loader.h"

namespace {

int report(const Status& status, int code) {
    if (!status.ok && !status.message.empty()) {
        std::fprintf(stderr, "tinctor: %s\n", status.message.c_str());
    }
    return code;
}

int run(int argc, char** argv) {
    CLI::App app("Tinctor: per-pixel expression filter for stills and video", "tinctor");
    app.require_subcommand(1);
    app.fallthrough();
    std::string modulePath;
    app.add_option("--module", modulePath,
                   "The module to load (default: tinctor.so beside "
                   "this program)")
        ->option_text("FILE");
    RenderOptions render;
    CheckOptions check;
    SettingsOptions settings;
    CLI::App* renderCommand = addRenderCommand(&app, &render);
    CLI::App* checkCommand = addCheckCommand(&app, &check);
    addSettingsCommand(&app, &settings);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "tinctor: %s (see tinctor --help)\n", error.what());
        return 1;
    }

    silenceFfmpegLog();
    Module module;
    Status status = module.load(modulePath);
    if (!status.ok) return report(status, 1);
    int code;
    if (renderCommand->parsed()) {
        code = runRenderCommand(module, render, &status);
    } else if (checkCommand->parsed()) {
        code = runCheckCommand(module, check, &status);
    } else {
        code = runSettingsCommand(module, settings, &status);
    }
    return report(status, code);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("tinctor: out of memory\n", stderr);
        return 1;
    }
}

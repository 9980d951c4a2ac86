// tinctor: a host for the Tinctor module on the command line. It loads the module, gives it
// frames through xFilter as a video host does, and checks formulas with its compiler.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

#include "hosts/cli/commands/build_command.h"
#include "hosts/cli/commands/check_command.h"
#include "hosts/cli/commands/edit_command.h"
#include "hosts/cli/commands/info_command.h"
#include "hosts/cli/commands/join_command.h"
#include "hosts/cli/commands/render_command.h"
#include "hosts/cli/commands/settings_command.h"
#include "hosts/cli/formulas/language_help.h"
#include "hosts/cli/formulas/suggest.h"
#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/common/install_layout.h"
#include "hosts/common/module_loader.h"

namespace {

// The first word that is not an option of the program itself: the subcommand's name.
const char* commandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--module") {
            ++i;
        } else if (word.empty() || word[0] != '-') {
            return argv[i];
        }
    }
    return nullptr;
}

// The command the parse reached: the innermost one parsed, or null.
const CLI::App* parsedCommand(const CLI::App& app) {
    const CLI::App* reached = nullptr;
    for (const CLI::App* command = &app;;) {
        const std::vector<CLI::App*> parsed = command->get_subcommands();
        if (parsed.empty()) return reached;
        command = reached = parsed.front();
    }
}

// "settings save": the names from the program's first command down to this one.
std::string commandPath(const CLI::App& command) {
    std::string path = command.get_name();
    for (const CLI::App* up = command.get_parent(); up != nullptr && up->get_parent() != nullptr;
         up = up->get_parent()) {
        path = up->get_name() + " " + path;
    }
    return path;
}

// Words of the command line that no option took, in the order given.
std::vector<std::string> leftOver(const CLI::App& app, const CLI::App& command) {
    std::vector<std::string> rest = command.remaining();
    for (const std::string& word : app.remaining()) rest.push_back(word);
    return rest;
}

// The first left-over word that looks like an option, with the nearest name of an option that
// the command has; empty when no word looks like one.
std::string unknownOption(const CLI::App& app, const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::App* owner : {&command, &app}) {
        for (const CLI::Option* option : owner->get_options()) {
            for (const std::string& n : option->get_lnames()) names.push_back("--" + n);
            for (const std::string& n : option->get_snames()) names.push_back("-" + n);
        }
    }
    for (const std::string& word : leftOver(app, command)) {
        const std::string text = word.substr(0, word.find('='));
        if (text.size() < 2 || text[0] != '-') continue;
        const std::string near = nearestName(text, names);
        std::string message = "tinctor: unknown option '" + text + "'";
        if (!near.empty()) message += " (did you mean '" + near + "'?)";
        return message;
    }
    return "";
}

// A command that needs one of its own (settings save, settings show) and got a word that is
// none of them: the nearest one. Empty when the command takes no commands of its own.
std::string unknownSubcommand(const CLI::App& app, const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::App* sub : command.get_subcommands(nullptr)) names.push_back(sub->get_name());
    const std::vector<std::string> rest = leftOver(app, command);
    if (names.empty() || rest.empty() || rest[0].empty() || rest[0][0] == '-') return "";
    const std::string near = nearestName(rest[0], names);
    const std::string path = commandPath(command);
    std::string message = "tinctor: unknown command '" + path + " " + rest[0] + "'";
    if (!near.empty()) message += " (did you mean '" + path + " " + near + "'?)";
    return message;
}

// Words of the command line that no option took, with the nearest name of an option or command.
std::string unknownWords(const CLI::App& app, const CLI::App& command) {
    std::string message = unknownOption(app, command);
    if (message.empty()) message = unknownSubcommand(app, command);
    if (!message.empty()) return message;
    const std::vector<std::string> rest = leftOver(app, command);
    message = std::string("tinctor: ") +
              (rest.size() == 1 ? "unexpected argument" : "unexpected arguments");
    for (const std::string& word : rest) message += " '" + word + "'";
    return message;
}

int report(const Status& status, int code) {
    if (!status.ok && !status.message.empty()) {
        std::fprintf(stderr, "tinctor: %s\n", escapeControlBytes(status.message).c_str());
    }
    return code;
}

std::string versionText() {
    return std::string("tinctor ") + TINCTOR_VERSION + " (FFmpeg " + av_version_info() +
           ": libavformat " + AV_STRINGIFY(LIBAVFORMAT_VERSION) + ", libavcodec " +
           AV_STRINGIFY(LIBAVCODEC_VERSION) + ")";
}

// Parses the command line: -1 when it parsed, else the exit status of what was printed instead
// (help, the version, or what is wrong with it).
int parseCommandLine(CLI::App& app, int argc, char** argv) {
    std::vector<std::string> commands;
    for (const CLI::App* command : app.get_subcommands(nullptr)) {
        commands.push_back(command->get_name());
    }
    const char* word = commandWord(argc, argv);
    if (word != nullptr && std::find(commands.begin(), commands.end(), word) == commands.end()) {
        const std::string near = nearestName(word, commands);
        std::fprintf(stderr, "tinctor: unknown command '%s'", word);
        if (!near.empty()) std::fprintf(stderr, " (did you mean '%s'?)", near.c_str());
        std::fputs(" (see tinctor --help)\n", stderr);
        return 1;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        // A mistyped word explains a missing option (--output is required) or a missing
        // command better than the parser does: it is named first.
        const CLI::App* command = parsedCommand(app);
        const bool extras = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
        std::string typo;
        if (command != nullptr) {
            typo = extras ? unknownWords(app, *command) : unknownOption(app, *command);
            if (typo.empty() && !extras) typo = unknownSubcommand(app, *command);
        }
        if (!typo.empty()) {
            std::fprintf(stderr, "%s (see tinctor %s --help)\n", escapeControlBytes(typo).c_str(),
                         commandPath(*command).c_str());
        } else {
            std::fprintf(stderr, "tinctor: %s (see tinctor --help)\n",
                         escapeControlBytes(error.what()).c_str());
        }
        return 1;
    }
    return -1;
}

int run(int argc, char** argv) {
    CLI::App app("Tinctor: per-pixel expression filter for stills and video", "tinctor");
    app.require_subcommand(1);
    app.fallthrough();
    std::string modulePath;
    app.add_option("--module", modulePath,
                   "The module to load (default: TINCTOR_MODULE, else tinctor.so beside this "
                   "program or in its ../lib/tinctor)")
        ->option_text("FILE");
    RenderOptions render;
    CheckOptions check;
    SettingsOptions settings;
    CLI::App* renderCommand = addRenderCommand(&app, &render);
    CLI::App* checkCommand = addCheckCommand(&app, &check);
    addSettingsCommand(&app, &settings);
    BuildOptions build;
    InfoOptions info;
    CLI::App* buildCommand = addBuildCommand(&app, &build);
    CLI::App* infoCommand = addInfoCommand(&app, &info);
    EditOptions edit;
    CLI::App* editCommand = addEditCommand(&app, &edit);
    JoinOptions join;
    CLI::App* joinCommand = addJoinCommand(&app, &join);
    HelpOptions helpTopic;
    CLI::App* helpCommand = addHelpCommand(&app, &helpTopic);

    // ffmpeg's users type -V, and others a command.
    app.set_version_flag("-V,--version", versionText());
    CLI::App* versionCommand = app.add_subcommand("version", "Print the version and exit");

    const int parsed = parseCommandLine(app, argc, argv);
    if (parsed >= 0) return parsed;

    if (versionCommand->parsed()) {
        std::puts(versionText().c_str());
        return 0;
    }
    // The language's help and a file's contents need no module.
    if (helpCommand->parsed()) {
        Status shown;
        return report(shown, runHelpCommand(app, helpTopic, &shown));
    }
    if (infoCommand->parsed()) {
        Status shown;
        return report(shown, runInfoCommand(info, &shown));
    }
    if (joinCommand->parsed()) {
        silenceFfmpegLog();
        Status joined;
        return report(joined, runJoinCommand(join, &joined));
    }
    silenceFfmpegLog();
    std::string moduleFile;
    Status status = findModule(modulePath, std::getenv("TINCTOR_MODULE"), &moduleFile);
    if (!status.ok) return report(status, 1);
    Module module;
    status = module.load(moduleFile);
    if (!status.ok) return report(status, 1);
    int code;
    if (renderCommand->parsed()) {
        code = runRenderCommand(module, render, &status);
    } else if (checkCommand->parsed()) {
        code = runCheckCommand(module, check, &status);
    } else if (editCommand->parsed()) {
        code = runEditCommand(module, edit, &status);
    } else if (buildCommand->parsed()) {
        code = runBuildCommand(module, build, &status);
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

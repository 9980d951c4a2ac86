/*
 * Hosts the editor plug-in: gathers what a session needs, hands it over in one request of values,
 * pointers and callbacks, and blocks until the plug-in returns. The input is opened first, because
 * the check of the start frame needs its length; output name, formulas, Build source and plug-in
 * follow, and the first failure ends the command. During the session the callbacks all reach the
 * same EditContext, which holds the open frames. After OK, the parameters found in the request
 * become the printed command line.
 */
#include "hosts/cli/commands/edit_command.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "hosts/cli/commands/edit_frames.h"
#include "hosts/cli/commands/edit_render.h"
#include "hosts/cli/formulas/diagnostics.h"
#include "hosts/cli/media/media_writer.h"
#include "hosts/cli/outputs/output_file.h"
#include "hosts/common/input_file.h"
#include "hosts/common/install_layout.h"
#include "hosts/edit/editor_request.h"

namespace {

constexpr const char* kPluginName = "tinctor-edit.so";
constexpr const char* kWindowsModuleName = "tinctor.mtx";

// What the callbacks reach through their void* context. It lives on the stack of runEditCommand
// and borrows the module and the options, so the pointer is good only until that call returns.
struct EditContext {
    const Module* module;
    const EditOptions* options;
    EditFrames frames;
};

// An index outside the input gives 0 and leaves pixels untouched.
int32_t fetchFrame(void* context, int32_t index, uint8_t* pixels) {
    return static_cast<EditContext*>(context)->frames.fetch(index, pixels) ? 1 : 0;
}

// Compiles the parameters passed in, not those the session began with, so the words fit the
// formulas the caller asks about. Words longer than capacity are cut but still terminated; a
// capacity of 0 writes nothing.
void describeError(void* context, const ParamBlock* params, int32_t channel, char* text,
                   int32_t capacity) {
    const auto* c = static_cast<EditContext*>(context);
    const std::string words = describeFailure(*params, checkFormulas(*c->module, *params), channel);
    if (capacity > 0) std::snprintf(text, static_cast<size_t>(capacity), "%s", words.c_str());
}

// Blocks until the child process has ended, and calls progress and cancelled on the calling thread
// meanwhile. Returns 0 when done, 2 when cancelled and 1 on failure; message gets the reason on
// failure and is empty otherwise.
int32_t render(void* context, const ParamBlock* params, EditorProgress progress,
               EditorCancelled cancelled, void* callbackContext, char* message, int32_t capacity) {
    const auto* c = static_cast<EditContext*>(context);
    std::string why;
    const ChildOutcome outcome = runRenderChild(
        c->module->path(), renderWords(c->options->input, c->options->output, *params),
        [&](int64_t done, int64_t total) { progress(callbackContext, done, total); },
        [&] { return cancelled(callbackContext) != 0; }, &why);
    if (capacity > 0) std::snprintf(message, static_cast<size_t>(capacity), "%s", why.c_str());
    return outcome == ChildOutcome::Done ? 0 : outcome == ChildOutcome::Cancelled ? 2 : 1;
}

// The Windows module that Build copies: --module, else beside this program, else the
// installed one. Without one, *reason says where it looked.
Status findBuildSource(const std::string& given, std::string* path, std::string* reason) {
    // A module named by the user has to be usable: a problem with it is an error, and the other
    // places are not tried.
    if (!given.empty()) {
        Status kind = checkInputKind(given, "a Windows module");
        if (!kind.ok) return kind;
        if (access(given.c_str(), R_OK) != 0) {
            return failure("--module '%s': %s", given.c_str(), std::strerror(errno));
        }
        *path = given;
        return Status::success();
    }
    const std::string beside = programFolder() + "/" + kWindowsModuleName;
    if (access(beside.c_str(), R_OK) == 0) {
        *path = beside;
        return Status::success();
    }
    Status installed = findWindowsModule(path);
    if (!installed.ok) {
        // Having no module still counts as success, so the editor can open without one. The
        // emptied path tells the caller so, and *reason replaces the status of the failed search.
        path->clear();
        *reason =
            "Build needs the Windows module tinctor.mtx, which is not installed here "
            "(give it with --module FILE).";
    }
    return Status::success();
}

// The plug-in beside this program (a build folder) or in the installed module folder.
Status loadPlugin(RunEditorFunction* run) {
    std::string looked;
    for (const std::string& place : companionCandidates(kPluginName)) {
        // A missing file moves the search on, but one that exists and does not load ends it, so
        // the message names that file instead of saying that no editor is installed.
        if (access(place.c_str(), F_OK) != 0) {
            looked += (looked.empty() ? "" : " and ") + place;
            continue;
        }
        // RTLD_NOW resolves every function at once, so a missing one is reported here and not in
        // the middle of a session. The handle is never closed, because *run points into the
        // library.
        void* library = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            return failure("cannot load the editor '%s': %s", place.c_str(),
                           why != nullptr ? why : "unknown");
        }
        *run = reinterpret_cast<RunEditorFunction>(dlsym(library, "tinctorRunEditor"));
        if (*run == nullptr) return failure("'%s' is not Tinctor's editor", place.c_str());
        return Status::success();
    }
    return failure("the editor is not installed: looked for %s", looked.c_str());
}

// Where render writes when the user gave no output: beside nothing, a name to change.
std::string defaultOutput(const EditFrames& frames) {
    return frames.count() == 1 ? "output.png" : "output.mkv";
}

}  // namespace

// CLI11 stores the parsed values through o, so the options must outlive the parsing.
CLI::App* addEditCommand(CLI::App* app, EditOptions* o) {
    CLI::App* edit = app->add_subcommand(
        "edit", "Open the editor over a clip, a still, a sequence or the test pattern");
    edit->add_option("INPUT", o->input,
                     "Input file (anything FFmpeg decodes); none: the test pattern");
    edit->add_option("-o,--output", o->output,
                     "After OK, render the input with the editor's parameters into this file")
        ->option_text("FILE");
    edit->add_option("--frame", o->frame, "Frame the editor starts at (default 0)")
        ->option_text("N");
    edit->add_option("--module", o->windowsModule,
                     "The Windows module (.mtx) that Build copies (default: beside this program, "
                     "else the installed one)")
        ->option_text("FILE");
    addFormulaOptions(edit, &o->formulas);
    return edit;
}

int runEditCommand(const Module& module, const EditOptions& o, Status* status) {
    EditContext context{&module, &o, {}};
    *status = context.frames.open(o.input);
    if (!status->ok) return 1;
    // The test pattern has 50 frames, for example, so 0 to 49 pass and 50 is refused.
    if (o.frame < 0 || o.frame >= context.frames.count()) {
        *status =
            failure("--frame %lld: the input has %lld frames (0..%lld)",
                    static_cast<long long>(o.frame), static_cast<long long>(context.frames.count()),
                    static_cast<long long>(context.frames.count() - 1));
        return 1;
    }
    // Checked before the window opens, so that a bad output name costs the user no editing.
    if (!o.output.empty()) {
        if (classifyOutput(o.output) == OutputKind::Unknown) {
            *status = failure(
                "-o '%s': cannot tell a video or picture format from the name (try .mkv, .mp4, "
                ".png or frames%%04d.png)",
                o.output.c_str());
            return 1;
        }
        *status = checkNotSameFrames(o.input, o.output);
        if (!status->ok) return 1;
    }
    ParamBlock params;
    *status = buildParams(module, o.formulas, &params);
    if (!status->ok) return 1;
    // The request points into these strings, so they must stay alive and unchanged until run
    // returns.
    std::string windowsModule, noModule;
    *status = findBuildSource(o.windowsModule, &windowsModule, &noModule);
    if (!status->ok) return 1;
    RunEditorFunction run = nullptr;
    *status = loadPlugin(&run);
    if (!status->ok) return 1;

    const SourceInfo& info = context.frames.info();
    auto request = std::make_unique<EditorRequest>();
    std::memset(request.get(), 0, sizeof *request);
    request->version = kEditorRequestVersion;
    request->params = params;
    request->firstFrame = static_cast<int32_t>(o.frame);
    request->inputName = o.input.c_str();
    // Null stands for no module, and noModuleReason then holds the explanation; with a module that
    // text is empty.
    request->windowsModule = windowsModule.empty() ? nullptr : windowsModule.c_str();
    request->noModuleReason = noModule.c_str();
    request->output = o.output.empty() ? nullptr : o.output.c_str();
    // The frame count is 32 bits wide here, so a longer input is held at INT32_MAX instead of
    // wrapping to a negative count.
    request->frames = {info.width,
                       info.height,
                       static_cast<int32_t>(std::min<int64_t>(context.frames.count(), INT32_MAX)),
                       info.rate.numerator,
                       info.rate.denominator,
                       info.pixelAspectNum,
                       info.pixelAspectDen,
                       &context,
                       fetchFrame};
    request->context = &context;
    request->describeError = describeError;
    request->render = render;
    char message[1024] = {};
    const int32_t result = run(request.get(), message, sizeof message);
    if (result == kEditorOk) {
        // A render command line needs an output, so without -o the printed one gets a default
        // name, which was not passed to the editor.
        const std::string output = o.output.empty() ? defaultOutput(context.frames) : o.output;
        std::printf("%s\n", shellLine(renderWords(o.input, output, request->params)).c_str());
        return 0;
    }
    // Cancel leaves *status ok from loading the plug-in, so there is no message and only the exit
    // status differs from OK.
    if (result == kEditorCancelled) return 1;
    *status = failure("%s", message);
    return result == kEditorNoDisplay ? 2 : 1;
}

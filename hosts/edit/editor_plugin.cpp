// tinctor-edit.so: the editor of `tinctor edit`. It holds the module's core with the Qt
// platform layer and runs the module's setup call as a host does: the filter state is made with
// the starting parameters, and setup opens the editor (or a custom filter's slider dialog) in a
// Qt window over the clip's frames, which come from the command through the frame callback.
#include <QApplication>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/entry.h"
#include "hosts/edit/editor_request.h"
#include "platform/native/native_hooks.h"
#include "platform/qt/qt_dialogs.h"

namespace {

// The hooks below are plain functions without a context of their own, so they reach the current
// request and prompts through these globals. tinctorRunEditor sets gRequest and runEditor sets
// gPrompts, each for the length of one call, which allows one editor at a time.
EditorRequest* gRequest = nullptr;
QtPrompts* gPrompts = nullptr;
// The first non-fatal Qt message of the startup, kept as the likely reason should a fatal one
// follow.
std::string gStartupWarnings;
// True only while the QApplication constructor runs; it tells onQtMessage whether a fatal message
// means that no window can be opened.
bool gStarting = false;

// Cuts the text to fit and always terminates it; with no capacity nothing is written.
void copyMessage(char* out, int32_t capacity, const std::string& text) {
    if (capacity <= 0) return;
    std::snprintf(out, static_cast<size_t>(capacity), "%s", text.c_str());
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != 0;
}

// Qt ends the program when no platform plug-in starts (no display, a platform that fails):
// that is said in words, with the exit status of a missing display, and never as a crash.
void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (gStarting && type != QtFatalMsg) {
        if (gStartupWarnings.empty()) gStartupWarnings = text.toLocal8Bit().toStdString();
        return;
    }
    if (type == QtFatalMsg && gStarting) {
        std::string why =
            gStartupWarnings.empty() ? text.toLocal8Bit().toStdString() : gStartupWarnings;
        // Qt's text may run over several lines; the first is kept so that the report stays on one.
        const size_t line = why.find('\n');
        if (line != std::string::npos) why.resize(line);
        std::fprintf(stderr,
                     "tinctor: cannot open a window: %s (check DISPLAY, WAYLAND_DISPLAY and "
                     "QT_QPA_PLATFORM)\n",
                     why.c_str());
        std::fflush(stderr);
        // Ends the whole process at once, without destructors or exit handlers, because the
        // QApplication is only half built and Qt would abort if this handler returned.
        // tinctorRunEditor therefore never returns in this case.
        std::_Exit(kEditorNoDisplay);
    }
    // After startup, messages that are not fatal are dropped here.
    if (type == QtFatalMsg) std::abort();
}

// Serves the module's frame requests from the command's own fetch function. Valid frames run from
// 0 to total - 1; anything else, or a map without pixels, gets 0 and leaves the pixels untouched.
int32_t TINCTOR_CDECL fetchFrame(int32_t frame, HostHandle, HostPixMap* map, int32_t) {
    if (gRequest == nullptr || map == nullptr || map->pixels == nullptr) return 0;
    const EditorFrames& f = gRequest->frames;
    if (frame < 0 || frame >= f.total) return 0;
    return f.fetch(f.context, frame, map->pixels);
}

// The messages of a build: shown over the editor as its own messages are.
void showBuildMessage(const char* text, const char* caption, platform::MessageIcon icon) {
    QWidget* owner = QApplication::activeWindow();
    if (icon == platform::MessageIcon::Information) {
        gPrompts->information(owner, QString::fromLatin1(text), QString::fromLatin1(caption));
    } else {
        gPrompts->message(owner, QString::fromLatin1(text), QString::fromLatin1(caption));
    }
}

std::string describeError(const ParamBlock& params, int channel) {
    // Zeroed, so the result is an empty string if the callback writes nothing.
    char text[512] = {};
    gRequest->describeError(gRequest->context, &params, channel, text, sizeof text);
    return text;
}

// Carries both std::functions through the single context pointer of the request's render call. It
// only borrows them, so it is valid no longer than that call.
struct RenderCallbacks {
    const std::function<void(int64_t, int64_t)>* progress;
    const std::function<bool()>* cancelled;
};

// Adapts the C-style render callback to the editor's std::functions: lambdas without captures
// become plain function pointers and find their targets through the context. An empty result means
// success, result 2 becomes "cancelled", and any other result returns the callback's message.
std::string renderOutput(const ParamBlock& params,
                         const std::function<void(int64_t, int64_t)>& progress,
                         const std::function<bool()>& cancelled) {
    RenderCallbacks callbacks{&progress, &cancelled};
    char message[1024] = {};
    const int32_t result = gRequest->render(
        gRequest->context, &params,
        [](void* c, int64_t done, int64_t total) {
            (*static_cast<RenderCallbacks*>(c)->progress)(done, total);
        },
        [](void* c) -> int32_t { return (*static_cast<RenderCallbacks*>(c)->cancelled)() ? 1 : 0; },
        &callbacks, message, sizeof message);
    if (result == 0) return {};
    return result == 2 ? "cancelled" : message;
}

// The record, its two maps and the filter state as a host keeps them.
struct Instance {
    // The maps point into these buffers. The destructor body runs before members are destroyed, so
    // the maps are disposed of while the pixels still exist.
    std::vector<uint8_t> source, destination;
    HostHandle video = nullptr, sourceMap = nullptr, destinationMap = nullptr;
    ~Instance() {
        if (video != nullptr) {
            // The state's handle is stored inside the video record, so it has to be read and
            // disposed of before the record goes.
            if (HostHandle state = hostBlock<HostVideoRecord>(video)->specsHandle) {
                MtDisposeHandle(state);
            }
            MtDisposeHandle(video);
        }
        if (sourceMap != nullptr) MtDisposeHandle(sourceMap);
        if (destinationMap != nullptr) MtDisposeHandle(destinationMap);
    }
};

// Sets up a one-instance host, runs the module's setup with the Qt hooks in place and copies the
// parameters back only if the user confirmed. Needs a live QApplication and gRequest already set.
int32_t runEditor(EditorRequest* request, char* message, int32_t capacity) {
    const EditorFrames& f = request->frames;
    Instance instance;
    // The cast comes first so that the whole product is computed as size_t; 1920 x 1080 at 4 bytes
    // per pixel gives 8294400.
    const size_t bytes = static_cast<size_t>(f.width) * f.height * 4;
    instance.source.assign(bytes, 0);
    instance.destination.assign(bytes, 0);
    instance.video = MtNewHandle(sizeof(HostVideoRecord));
    instance.sourceMap = newHostPixMap(f.width, f.height, instance.source.data());
    instance.destinationMap = newHostPixMap(f.width, f.height, instance.destination.data());
    if (instance.video == nullptr || instance.sourceMap == nullptr ||
        instance.destinationMap == nullptr) {
        copyMessage(message, capacity, "out of memory for the editor's frames");
        return kEditorFailed;
    }
    HostVideoRecord* video = hostBlock<HostVideoRecord>(instance.video);
    // Clears the fields not set below, specsHandle among them, before the module sees the record.
    std::memset(video, 0, sizeof *video);
    video->source = instance.sourceMap;
    video->destination = instance.destinationMap;
    video->total = f.total;
    video->part = request->firstFrame;
    video->frameCallback = fetchFrame;
    xFilter(kSelectorCreateState, instance.video);
    FilterState* state = hostBlock<FilterState>(video->specsHandle);
    if (state == nullptr) {
        copyMessage(message, capacity, "out of memory for the filter state");
        return kEditorFailed;
    }
    // A custom filter with controls opens its slider dialog; any other block opens the editor.
    ParamBlock params = request->params;
    // Changed in the local copy; request->params stays as it was until the editor is confirmed.
    if (params.hasControls == 0) params.standalone = 0;
    state->params = params;

    QtDialogPrompts prompts;
    gPrompts = &prompts;
    QtEnvironment environment;
    environment.prompts = &prompts;
    if (f.rateNum > 0 && f.rateDen > 0) {
        // Milliseconds per frame: 25/1 gives 40, and 30000/1001 gives 33.37, rounded to 33. The
        // lower bound matters for very high rates, where 2500/1 would give 0.4 and round to 0.
        environment.frameInterval = std::max(
            1, static_cast<int>(std::lround(1000.0 * f.rateDen / static_cast<double>(f.rateNum))));
    }
    // Each part falls back to 1 when it is not positive, which also keeps a zero out of the
    // denominator.
    environment.pixelAspectNum = f.pixelAspectNum > 0 ? f.pixelAspectNum : 1;
    environment.pixelAspectDen = f.pixelAspectDen > 0 ? f.pixelAspectDen : 1;
    environment.inputName = QString::fromLocal8Bit(request->inputName);
    environment.describeError = describeError;
    if (request->windowsModule == nullptr) {
        environment.buildUnavailable =
            QString::fromLocal8Bit(request->noModuleReason ? request->noModuleReason : "");
    } else {
        native::setModulePathOverride(request->windowsModule);
    }
    if (request->output != nullptr) {
        // Set only when there is an output; otherwise render.run keeps its default.
        environment.render.run = renderOutput;
        environment.render.output = QString::fromLocal8Bit(request->output);
    }
    native::setMessageHook(showBuildMessage);
    setQtEnvironment(&environment);
    // The hooks and environment must be in place by now, since the dialog runs inside this call
    // and uses them.
    const int16_t result = xFilter(kSelectorSetup, instance.video);
    // The environment and prompts are locals of this function, so the pointers to them are
    // withdrawn before it returns, whatever the result.
    setQtEnvironment(nullptr);
    native::setMessageHook(nullptr);
    native::setModulePathOverride(nullptr);
    gPrompts = nullptr;
    if (result != kResultOk) return kEditorCancelled;
    request->params = state->params;
    return kEditorOk;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t tinctorRunEditor(EditorRequest* request,
                                                                           char* message,
                                                                           int32_t capacity) {
    // Checked before any other field is read, because a request of another version may be laid out
    // differently.
    if (request == nullptr || request->version != kEditorRequestVersion) {
        copyMessage(message, capacity, "the editor plug-in does not match this tinctor");
        return kEditorFailed;
    }
    // Catches the plain case of no display before Qt starts, so the caller gets a message and a
    // result instead of the process ending in onQtMessage.
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        copyMessage(message, capacity,
                    "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not "
                    "set; run it in a desktop session or under xvfb-run)");
        return kEditorNoDisplay;
    }
    gRequest = request;
    // Installed before the QApplication is made, since a failing platform plug-in is reported from
    // within its constructor.
    qInstallMessageHandler(onQtMessage);
    // QApplication keeps references to argc and argv and may change them, so they must outlive it
    // and be writable.
    static int argc = 1;
    static char name[] = "tinctor";
    static char* argv[] = {name, nullptr};
    gStarting = true;
    auto* application = new QApplication(argc, argv);
    gStarting = false;
    QApplication::setApplicationName("Tinctor");
    const int32_t result = runEditor(request, message, capacity);
    // Deleted while the message handler is still installed, so messages from Qt's shutdown also go
    // through it.
    delete application;
    qInstallMessageHandler(nullptr);
    gRequest = nullptr;
    return result;
}

// The stand-in host: loads a module by path, gives it a video record whose frames come from a
// clip, calls setup (its dialogs open, driven by a script when one is given) and execute for
// every frame, and writes the results.
//
//   standin MODULE [--clip pattern|FILE.bgra|NAME%03d.bmp] [--size WxH] [--frames N]
//                  [--out FILE.bgra|NAME%03d.bmp] [--script FILE] [--no-setup]
//                  [-b|-g|-r|-a TEXT] [-e TEXT] [--ctl N=V] [--params-out FILE]
//
// With formulas or sliders given the host writes them into the filter's parameters, found where
// the module's FLTD resource says, and makes it a custom filter without controls, so that setup
// only compiles.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "hosts/standin/clip.h"
#include "hosts/standin/image_file.h"
#include "hosts/standin/montinfo_standin.h"
#include "hosts/standin/script.h"
#include "hosts/standin/xfilter_call.h"
#include "params/param_block.h"

namespace {

// Runs one module from the command line, from option parsing to exit code. main parses the options
// and run does the rest: it opens the clip, builds a video record over two pixel buffers, loads
// the module and calls its xFilter entry through callChecked. Parameters given as options are
// written into the module's state before setup, which may be driven by a script. Each executed
// frame is read into the source buffer, filtered into the destination buffer and written out.
// After the module is loaded, a single ok flag carries failure forward, so later steps are skipped
// but the cleanup still runs.
constexpr int kExitScriptFailed = 1;
// Also used when the clip cannot be opened or the script cannot be loaded, not just for bad
// options.
constexpr int kExitUsage = 2;
constexpr int kExitModule = 3;

struct Options {
    std::string module;
    std::string clip = "pattern";
    int width = 64;
    int height = 48;
    int frames = 0;  // 0: the whole clip
    std::string out;
    std::string script;
    bool setup = true;
    std::string formula[4];
    // Kept apart from the text so that an empty formula can be given on purpose. The single
    // expression has no such flag: an empty one counts as not given.
    bool formulaGiven[4] = {};
    std::string single;
    // Slider number and value in command-line order; when a number is repeated, the later value
    // wins in applyOptions.
    std::vector<std::pair<int, int>> sliders;
    std::string paramsOut;
};

bool parseSize(const std::string& text, int* width, int* height) {
    return std::sscanf(text.c_str(), "%dx%d", width, height) == 2 && *width > 0 && *height > 0 &&
           *width <= 16384 && *height <= 16384;
}

// Scans the arguments once from left to right. An option that lacks its value matches no branch
// and ends in the last else, which is why that message says "unknown or incomplete".
bool parseOptions(int argc, char** argv, Options* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        // Moves the loop's own index on to the value, so it may be called once per option and only
        // after hasValue was tested.
        auto value = [&]() -> std::string { return argv[++i]; };
        const char* channels = "bgra";
        if (a.size() == 2 && a[0] == '-' && std::strchr(channels, a[1]) != nullptr && hasValue) {
            // The position in "bgra" is the formula index: -b gives 0, -g 1, -r 2 and -a 3.
            const int c = static_cast<int>(std::strchr(channels, a[1]) - channels);
            o->formula[c] = value();
            o->formulaGiven[c] = true;
        } else if (a == "-e" && hasValue) {
            o->single = value();
        } else if (a == "--clip" && hasValue) {
            o->clip = value();
        } else if (a == "--size" && hasValue) {
            if (!parseSize(value(), &o->width, &o->height)) {
                *error = "--size wants WxH";
                return false;
            }
        } else if (a == "--frames" && hasValue) {
            // Text that is not a number becomes 0, which means the whole clip.
            o->frames = std::atoi(value().c_str());
        } else if (a == "--out" && hasValue) {
            o->out = value();
        } else if (a == "--script" && hasValue) {
            o->script = value();
        } else if (a == "--no-setup") {
            o->setup = false;
        } else if (a == "--ctl" && hasValue) {
            int n = -1;
            int v = 0;
            // The range check protects applyOptions, which uses n as an index into sliderValue
            // without testing it again.
            if (std::sscanf(value().c_str(), "%d=%d", &n, &v) != 2 || n < 0 || n > 7) {
                *error = "--ctl wants N=V with N from 0 to 7";
                return false;
            }
            o->sliders.emplace_back(n, v);
        } else if (a == "--params-out" && hasValue) {
            o->paramsOut = value();
        } else if (a[0] != '-' && o->module.empty()) {
            // Only the first bare word is the module; a second one falls through to the error
            // below.
            o->module = a;
        } else {
            *error = "unknown or incomplete option " + a;
            return false;
        }
    }
    if (o->module.empty()) {
        *error = "no module given";
        return false;
    }
    return true;
}

// True when an option must reach the parameter block, in which case run has the module create its
// state before setup.
bool presetsParams(const Options& o) {
    return o.formulaGiven[0] || o.formulaGiven[1] || o.formulaGiven[2] || o.formulaGiven[3] ||
           !o.single.empty() || !o.sliders.empty();
}

// The text passes through "%s", so percent signs in a formula are copied as they are. Text longer
// than the field is cut to capacity - 1 characters and still ends in a null.
void setText(char* field, size_t capacity, const std::string& text) {
    std::snprintf(field, capacity, "%s", text.c_str());
}

// Where the module's filter state keeps its parameters: int32 at byte 4 of FLTD 1.
bool paramsOffset(HMODULE module, int32_t* offset) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), "FLTD");
    // Eight bytes are the least that hold the int32 at byte 4.
    if (found == nullptr || SizeofResource(module, found) < 8) return false;
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    if (data == nullptr) return false;
    // Copied bytewise, so the read does not depend on the alignment of the resource data.
    std::memcpy(offset, data + 4, sizeof *offset);
    return *offset > 0;
}

// specsHandle is a handle, so it is followed once to reach the state block and the offset is added
// there. The result points into the module's state and is not owned here; null means that no state
// exists yet or the offset is unknown.
ParamBlock* paramsOf(HostVideoRecord* video, int32_t offset) {
    if (video->specsHandle == nullptr || offset <= 0) return nullptr;
    return reinterpret_cast<ParamBlock*>(static_cast<uint8_t*>(*video->specsHandle) + offset);
}

// Formulas that were not given keep what the module's state already holds. The single expression
// shares field 3 with the -a formula and is written after the loop, so -e wins when both are
// given.
void applyOptions(const Options& o, ParamBlock* p) {
    for (int c = 0; c < 4; ++c) {
        if (o.formulaGiven[c]) setText(p->formula[c], sizeof p->formula[c], o.formula[c]);
    }
    p->singleExpression = o.single.empty() ? 0 : 1;
    if (!o.single.empty()) setText(p->formula[3], sizeof p->formula[3], o.single);
    for (const auto& [n, v] : o.sliders) p->sliderValue[n] = v;
    p->standalone = 1;
    p->hasControls = 0;
}

// The pixel maps are made over the data of the two vectors, and every frame is read into and
// written from that same memory, so the vectors must not be resized once makeRecord has run.
struct Frames {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
    HostHandle sourceMap = nullptr;
    HostHandle destinationMap = nullptr;
    HostHandle video = nullptr;
};

bool makeRecord(const Clip& clip, Frames* f) {
    // The size comes from the clip and not from --size, because an image sequence brings its own.
    f->width = clip.width;
    f->height = clip.height;
    const size_t bytes = static_cast<size_t>(clip.width) * clip.height * 4;
    f->source.assign(bytes, 0);
    f->destination.assign(bytes, 0);
    f->sourceMap = newHostPixMap(clip.width, clip.height, f->source.data());
    f->destinationMap = newHostPixMap(clip.width, clip.height, f->destination.data());
    // MtNewHandle zeroes the block, so specsHandle starts out null, which paramsOf and freeRecord
    // both test for.
    f->video = MtNewHandle(sizeof(HostVideoRecord));
    if (f->sourceMap == nullptr || f->destinationMap == nullptr || f->video == nullptr) {
        return false;
    }
    auto* r = hostBlock<HostVideoRecord>(f->video);
    r->source = f->sourceMap;
    r->destination = f->destinationMap;
    r->part = 0;
    r->total = clip.frames;
    // The record carries only the address, in 32 bits, and clipFrameCallback turns it back into a
    // Clip. The clip passed in must therefore outlive the record, as the local in run does.
    r->privateData = static_cast<int32_t>(reinterpret_cast<intptr_t>(&clip));
    r->frameCallback = clipFrameCallback;
    return true;
}

// The state handle is reachable only through the record, so it is released before the record
// itself. MtDisposeHandle ignores null, so the maps need no test.
void freeRecord(Frames* f) {
    if (f->video != nullptr) {
        auto* r = hostBlock<HostVideoRecord>(f->video);
        if (r->specsHandle != nullptr) MtDisposeHandle(r->specsHandle);
        MtDisposeHandle(f->video);
    }
    MtDisposeHandle(f->sourceMap);
    MtDisposeHandle(f->destinationMap);
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND makeMainWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = mainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = GetSysColorBrush(COLOR_APPWORKSPACE);
    wc.lpszClassName = "TinctorStandinHost";
    // Fails if the class name is already registered, so this can succeed only once in a process.
    if (RegisterClassA(&wc) == 0) return nullptr;
    HWND w = CreateWindowA("TinctorStandinHost", "Tinctor stand-in host", WS_OVERLAPPEDWINDOW, 0, 0,
                           800, 600, nullptr, nullptr, wc.hInstance, nullptr);
    if (w != nullptr) ShowWindow(w, SW_SHOW);
    return w;
}

// The return value says whether the call kept its calling convention, not whether the filter
// succeeded. The filter's own result goes to *result, and callers that care must test both.
bool callChecked(XFilterEntry entry, int16_t selector, HostHandle video, int16_t* result) {
    const XFilterCall call = callXFilter(entry, selector, video);
    *result = call.result;
    if (!call.cdeclKept) {
        std::fprintf(stderr, "standin: xFilter does not keep the cdecl convention\n");
    }
    return call.cdeclKept;
}

// The raw file stays open from the first frame to the last, and run closes it.
struct Output {
    std::FILE* raw = nullptr;
};

// Raw frames are appended in call order, so index matters only for a sequence, where it names the
// file. run has already checked that any other name is a sequence pattern.
bool writeFrame(const Options& o, Output* out, const Frames& f, int index) {
    if (o.out.empty()) return true;
    if (isRawPath(o.out)) {
        if (out->raw == nullptr) out->raw = std::fopen(o.out.c_str(), "wb");
        return out->raw != nullptr && std::fwrite(f.destination.data(), 1, f.destination.size(),
                                                  out->raw) == f.destination.size();
    }
    return writeBmp(sequenceName(o.out, index), f.width, f.height, f.destination.data());
}

int run(const Options& o) {
    Clip clip;
    std::string error;
    if (!openClip(o.clip, o.width, o.height, o.frames, &clip, &error)) {
        std::fprintf(stderr, "standin: %s\n", error.c_str());
        return kExitUsage;
    }
    if (!o.out.empty() && !isRawPath(o.out) && !isSequencePattern(o.out)) {
        std::fprintf(stderr, "standin: --out wants FILE.bgra or a pattern such as out%%03d.bmp\n");
        return kExitUsage;
    }
    Script script;
    if (!o.script.empty() && !loadScript(o.script, &script, &error)) {
        std::fprintf(stderr, "standin: %s: %s\n", o.script.c_str(), error.c_str());
        return kExitUsage;
    }

    HWND mainWindow = makeMainWindow();
    if (mainWindow == nullptr || !StandinStartHost(mainWindow)) {
        std::fprintf(stderr, "standin: cannot start the host's windows\n");
        return kExitModule;
    }
    HMODULE module = LoadLibraryA(o.module.c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "standin: cannot load %s (error %lu)\n", o.module.c_str(),
                     GetLastError());
        return kExitModule;
    }
    auto entry =
        reinterpret_cast<XFilterEntry>(reinterpret_cast<void*>(GetProcAddress(module, "xFilter")));
    if (entry == nullptr) {
        std::fprintf(stderr, "standin: %s exports no xFilter\n", o.module.c_str());
        return kExitModule;
    }
    int32_t offset = 0;
    // A module without this resource can still run; the missing offset matters only when
    // parameters are to be preset or saved.
    const bool knowsParams = paramsOffset(module, &offset);

    Frames f;
    if (!makeRecord(clip, &f)) {
        std::fprintf(stderr, "standin: out of memory\n");
        return kExitModule;
    }
    auto* record = hostBlock<HostVideoRecord>(f.video);
    int status = 0;
    int16_t result = 0;
    // Frame 0 is in the source buffer before the module is first called, so setup already has a
    // picture to work on.
    bool ok = readClipFrame(clip, 0, f.source.data(), f.width * 4);

    if (ok && presetsParams(o)) {
        // The parameter block lies in state that the module allocates, so that state must be
        // created before anything can be written into it.
        ok = knowsParams && callChecked(entry, kSelectorCreateState, f.video, &result);
        ParamBlock* params = ok ? paramsOf(record, offset) : nullptr;
        if (params == nullptr) {
            std::fprintf(stderr, "standin: the module's parameters cannot be found\n");
            ok = false;
        } else {
            applyOptions(o, params);
        }
    }
    if (ok && o.setup) {
        // The script has to be running before setup is called, because a modal dialog holds that
        // call until it closes.
        ScriptRun* scriptRun = o.script.empty() ? nullptr : startScript(script, stdout);
        ok = callChecked(entry, kSelectorSetup, f.video, &result);
        std::printf("setup: %d\n", result);
        std::fflush(stdout);
        if (scriptRun != nullptr) {
            reportSetupResult(scriptRun, result);
            // A failed script sets only the exit code; the frames are still rendered.
            if (!finishScript(scriptRun)) status = kExitScriptFailed;
        }
    }
    Output out;
    // --frames can shorten a clip but not extend it: with 10 frames, --frames 3 gives 3 and
    // --frames 20 gives 10.
    const int frames = o.frames > 0 && o.frames < clip.frames ? o.frames : clip.frames;
    // Without --out the loop body never runs, so execute is not called at all.
    for (int i = 0; ok && i < frames && !o.out.empty(); ++i) {
        ok = readClipFrame(clip, i, f.source.data(), f.width * 4);
        record->part = i;
        ok = ok && callChecked(entry, kSelectorExecute, f.video, &result);
        if (ok && result != 0) {
            std::fprintf(stderr, "standin: execute of frame %d gave %d, not 0\n", i, result);
            ok = false;
        }
        ok = ok && writeFrame(o, &out, f, i);
    }
    // Buffered data may reach the disk only at this point, so a failed close counts as a failed
    // run.
    if (out.raw != nullptr && std::fclose(out.raw) != 0) ok = false;
    if (ok && !o.paramsOut.empty()) {
        // Looked up again because setup or execute may have put another handle into the record.
        const ParamBlock* params = knowsParams ? paramsOf(record, offset) : nullptr;
        std::FILE* p = params != nullptr ? std::fopen(o.paramsOut.c_str(), "wb") : nullptr;
        ok = p != nullptr && std::fwrite(params, 1, sizeof *params, p) == sizeof *params;
        if (p != nullptr && std::fclose(p) != 0) ok = false;
    }
    // The record goes while the module is still loaded and the clip it refers to is still alive.
    freeRecord(&f);
    FreeLibrary(module);
    DestroyWindow(mainWindow);
    // A failed run outranks a failed script: both together give kExitModule.
    if (!ok) {
        std::fprintf(stderr, "standin: the run failed\n");
        return kExitModule;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, &o, &error)) {
        std::fprintf(stderr,
                     "standin: %s\nusage: standin MODULE [--clip CLIP] [--size WxH] [--frames N] "
                     "[--out FRAMES] [--script FILE] [--no-setup] [-b|-g|-r|-a TEXT] [-e TEXT] "
                     "[--ctl N=V] [--params-out FILE]\n",
                     error.c_str());
        return kExitUsage;
    }
    return run(o);
}

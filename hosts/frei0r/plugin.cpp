// The frei0r filter: the plugin's description, one instance per host instance, and the update
// call that renders a frame through the native module, which is loaded once for the process from
// the folder tinctor-module/ beside this plugin.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/common/filter_instance.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/processors.h"
#include "hosts/frei0r/frame_clock.h"
#include "hosts/frei0r/frei0r_api.h"
#include "hosts/frei0r/plugin_params.h"
#include "hosts/frei0r/strip_watch.h"

// frei0r.h declares the functions without noexcept, so they cannot be
// declared noexcept here; none lets an exception out.
#define TINCTOR_F0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kModuleFolder = "tinctor-module";
constexpr const char* kModuleFileName = "tinctor.so";
constexpr unsigned kMaxSide = 1u << 15;  // keeps rows and frames well inside int32 byte counts

struct Instance {
    int32_t width = 0;
    int32_t height = 0;
    TimeUnit unit = TimeUnit::Seconds;
    // Hosts call one instance from one thread at a time, except MLT's strips of one frame
    // (threads= on the filter), which share it; the lock keeps those from racing.
    std::mutex mutex;
    PluginValues values;
    bool dirty = true;                       // values changed since the filter was opened
    std::unique_ptr<FilterInstance> filter;  // nullptr: frames pass through unchanged
    FrameClock clock;
    std::vector<uint32_t> scratch;  // the source, when a host filters in place
    std::atomic<int> updating{0};   // update calls begun and not yet ended
    StripWatch strips;
    bool stripsReported = false;
};

// Update calls in progress over all instances, and the most seen at once. ffmpeg and MLT's
// single worker hand over one frame at a time, which then gets every processor; MLT's workers
// render frames at once, one instance each, and share the processors out. The share follows the
// most frames seen at once, so that it settles instead of following every start and end.
std::atomic<int> gUpdating{0};
std::atomic<int> gMostUpdating{1};
std::atomic<int32_t> gReportedThreads{0};  // the threads per frame that stderr was last told

int framesAtOnce() {
    const int now = gUpdating.load();
    int most = gMostUpdating.load();
    while (now > most && !gMostUpdating.compare_exchange_weak(most, now)) {
    }
    return std::max(now, most);
}

// One update call of an instance, counted while it runs: one that finds another running is
// handed strips of a frame at once.
struct Running {
    explicit Running(std::atomic<int>* running)
        : count(running), overlapped(running->fetch_add(1) > 0) {}
    ~Running() { count->fetch_sub(1); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    std::atomic<int>* count;
    bool overlapped;
};

std::mutex gReportMutex;
std::string gLastReport;

// One line on the host's error output; the same line twice in a row (several instances with the
// same parameters) is written once.
void report(const std::string& message) {
    std::lock_guard lock(gReportMutex);
    if (message == gLastReport) return;
    gLastReport = message;
    std::fprintf(stderr, "tinctor: %s\n", message.c_str());
}

// After parameters that work, the same fault made again is reported again.
void forgetReport() {
    std::lock_guard lock(gReportMutex);
    gLastReport.clear();
}

std::string modulePath() {
    Dl_info info{};
    std::string folder = ".";
    if (dladdr(reinterpret_cast<void*>(&report), &info) != 0 && info.dli_fname != nullptr) {
        folder = info.dli_fname;
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    }
    return folder + "/" + kModuleFolder + "/" + kModuleFileName;
}

struct SharedModule {
    Module module;
    Status status;
};

// Loaded on the first instance, not when the plugin is, so that a host scanning its plugin
// folder loads nothing more.
const SharedModule& sharedModule() {
    static SharedModule shared;
    static std::once_flag once;
    std::call_once(once, [] { shared.status = shared.module.load(modulePath()); });
    return shared;
}

void reopen(Instance* self) {
    self->dirty = false;
    self->filter.reset();
    if (!sharedModule().status.ok) return;  // reported when the instance was made
    const Module& module = sharedModule().module;
    ParamBlock params;
    Status built = buildPluginParams(module, self->values, &params);
    if (!built.ok) {
        report(built.message + "; frames pass through unchanged");
        return;
    }
    const std::string problem = formulaProblem(module, params);
    if (!problem.empty()) {
        report(problem + "; frames pass through unchanged");
        return;
    }
    auto filter = std::make_unique<FilterInstance>();
    Status opened = filter->open(module, params, self->width, self->height, nullptr);
    if (!opened.ok) {
        report(opened.message + "; frames pass through unchanged");
        return;
    }
    self->filter = std::move(filter);
    forgetReport();
}

void updateFrame(Instance* self, double time, const uint32_t* inframe, uint32_t* outframe) {
    const size_t pixels = static_cast<size_t>(self->width) * static_cast<size_t>(self->height);
    const Running running(&self->updating);
    std::lock_guard lock(self->mutex);
    if (seesStrips(&self->strips, time, reinterpret_cast<uintptr_t>(inframe),
                   reinterpret_cast<uintptr_t>(outframe), static_cast<uintptr_t>(pixels) * 4,
                   running.overlapped) &&
        !self->stripsReported) {
        self->stripsReported = true;
        report(
            "the host renders this filter in strips of a frame (threads= on an MLT filter): "
            "formulas that read coordinates or other rows see each strip as a whole frame; "
            "leave threads= off the filter");
    }
    if (self->dirty) reopen(self);
    const int32_t part = nextFramePart(&self->clock, time, self->unit, self->values.rate);
    if (self->filter == nullptr) {
        if (inframe != outframe) std::memcpy(outframe, inframe, pixels * 4);
        return;
    }
    const int32_t threads =
        self->filter->setFrameThreads(std::max(1, usableCpuCount() / framesAtOnce()));
    if (threads != gReportedThreads.exchange(threads)) {
        char text[96];
        std::snprintf(text, sizeof text, "frames rendered on up to %d thread%s each", threads,
                      threads == 1 ? "" : "s");
        report(text);
    }
    // The module reads other source pixels while it writes: in place, it reads a copy.
    const uint32_t* source = inframe;
    if (source == outframe) {
        self->scratch.assign(inframe, inframe + pixels);
        source = self->scratch.data();
    }
    // The module only reads the source map.
    Status rendered = self->filter->render(
        reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(source)),
        reinterpret_cast<uint8_t*>(outframe), part, clipTotal(self->values.count));
    if (!rendered.ok) {
        report(rendered.message);
        if (source != outframe) std::memcpy(outframe, source, pixels * 4);
    }
}

}  // namespace

TINCTOR_F0R_EXPORT int f0r_init() {
    return 1;
}

TINCTOR_F0R_EXPORT void f0r_deinit() {}

TINCTOR_F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    if (info == nullptr) return;
    info->name = "Tinctor";
    info->author = "Tinctor";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_BGRA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 0;
    info->minor_version = 1;
    info->num_params = kParamTotal;
    info->explanation =
        "Per-pixel formulas: one integer expression per channel or one for all, eight sliders, "
        "settings files";
}

TINCTOR_F0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {
    if (info == nullptr || index < 0 || index >= kParamTotal) return;
    info->name = kPluginParams[index].name;
    info->type = kPluginParams[index].type;
    info->explanation = kPluginParams[index].explanation;
}

TINCTOR_F0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        char text[96];
        std::snprintf(text, sizeof text, "frames of %u x %u pixels cannot be filtered", width,
                      height);
        report(text);
        return nullptr;
    }
    // Without its module the filter passes frames through: a host given no instance may not
    // say so (melt then writes the frames with red and blue swapped, and succeeds).
    const SharedModule& shared = sharedModule();
    if (!shared.status.ok) report(shared.status.message + "; frames pass through unchanged");
    auto* self = new (std::nothrow) Instance;
    if (self == nullptr) return nullptr;
    self->width = static_cast<int32_t>(width);
    self->height = static_cast<int32_t>(height);
    self->unit = hostTimeUnit();
    return self;
}

TINCTOR_F0R_EXPORT void f0r_destruct(f0r_instance_t instance) {
    delete static_cast<Instance*>(instance);
}

TINCTOR_F0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    auto* self = static_cast<Instance*>(instance);
    if (self == nullptr) return;
    std::lock_guard lock(self->mutex);
    try {
        if (setPluginValue(&self->values, index, param)) self->dirty = true;
    } catch (const std::exception&) {  // no memory for the text: the value stays as it was
    }
}

TINCTOR_F0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    auto* self = static_cast<Instance*>(instance);
    if (self == nullptr) return;
    std::lock_guard lock(self->mutex);
    getPluginValue(self->values, index, param);
}

TINCTOR_F0R_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe,
                                   uint32_t* outframe) {
    auto* self = static_cast<Instance*>(instance);
    if (self == nullptr || outframe == nullptr) return;
    const size_t bytes = static_cast<size_t>(self->width) * static_cast<size_t>(self->height) * 4;
    if (inframe == nullptr) {
        std::memset(outframe, 0, bytes);
        return;
    }
    const Running counted(&gUpdating);
    try {
        updateFrame(self, time, inframe, outframe);
    } catch (const std::exception&) {  // out of memory for parameters or a copy: frame unchanged
        if (inframe != outframe) std::memcpy(outframe, inframe, bytes);
    }
}

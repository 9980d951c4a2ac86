// The editor's response on one core: from a key typed into a formula field to the new preview
// shown, for frames of 640 x 360 and 1920 x 1080 and a formula of 30 operators, through the Qt
// port on Qt's offscreen platform (the settle delay after a key, the compile, the render on the
// preview's thread with native code, the frame handed back to the window).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <QApplication>
#include <QTextCursor>
#include <chrono>
#include <cstring>
#include <thread>

#include "compiler/channel.h"
#include "params/param_block.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/text_fields.h"
#include "resources/h/resource.h"
#include "tests/support/host_fixture.h"

namespace {

// 30 operators; the last digit is what the benchmark types.
constexpr char kFormula[] =
    "(x * 7 / 3 + y * 5 / 7 - (x ^ y) / 11 + (x & 15) * (y | 3) % 13 - (x >> 2) + (y << 1) % 97 "
    "+ x * y / 100 - (c + 1) * 2 + (x > y) - x % 9 + y / 6) & 255 + 1";

class SilentPrompts final : public QtPrompts {
  public:
    void message(QWidget*, const QString&, const QString&) override {}
    void information(QWidget*, const QString&, const QString&) override {}
    QString file(QWidget*, FileDialogKind, const QString&, const QString&,
                 const QString&) override {
        return {};
    }
    bool discardEdits(QWidget*) override { return true; }
    void beep() override {}
};

void waitForPreview(QtDialogPort& port) {
    for (;;) {
        QApplication::processEvents();
        const PreviewRenderer* r = port.renderer();
        if (r != nullptr && r->requests() > 0 && r->lastShown() == r->requests()) return;
        std::this_thread::yield();
    }
}

void keystrokeToPreview(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    TestHost host(width, height);
    for (size_t i = 0; i < host.srcPixels.size(); ++i) host.srcPixels[i] = static_cast<uint8_t>(i);
    HostHandle handle = MtNewHandle(sizeof(FilterState));
    std::memset(*handle, 0, sizeof(FilterState));
    host.record()->specsHandle = handle;
    host.record()->total = 100;
    FilterState* filter = host.state();
    filter->params = makeDefaultParams();
    std::snprintf(filter->params.formula[0], kFormulaCapacity, "%s", kFormula);
    SilentPrompts prompts;
    QtEnvironment environment;
    environment.prompts = &prompts;
    const DialogBinding binding = {0, host.record(), filter, &filter->params};
    QtEditorRun run(environment, IDD_EDITOR, binding);
    run.open();
    run.window().window->show();
    waitForPreview(run.port());
    auto* field = static_cast<TextField*>(run.port().widget(IDC_FORMULA0));
    int digit = 1;
    for (auto _ : state) {
        digit = 3 - digit;
        const auto start = std::chrono::steady_clock::now();
        QTextCursor cursor = field->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
        cursor.insertText(QString::number(digit));
        const uint64_t before = run.port().renderer()->requests();
        while (run.port().renderer()->requests() == before) QApplication::processEvents();
        waitForPreview(run.port());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (filter->status.failed[0] != 0) state.SkipWithError("the formula does not compile");
}

}  // namespace

BENCHMARK(keystrokeToPreview)
    ->Args({640, 360})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // One core for the window, the render and everything else.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

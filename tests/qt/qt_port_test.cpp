// What only the Qt windows have: the keyboard (Tab order, mnemonics, sliders by arrow keys and
// typed values, Esc), the question before edits are lost, the preview's render thread and its
// shape, and pictures of the windows written under the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "compiler/channel.h"
#include "platform/qt/preview_view.h"
#include "tests/qt/qt_driver.h"

namespace {

void press(QtDriver& d, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target != nullptr ? target : d.window().window.get(), key, modifiers);
    // A button's mnemonic clicks it as the mouse does, a moment later.
    if (modifiers & Qt::AltModifier) QTest::qWait(150);
    d.settle();
}

TEST(QtKeyboard, TabGoesThroughEveryControlInReadingOrder) {
    QtDriver d;
    d.open(IDD_EDITOR);
    d.port().focus(IDC_SINGLE);
    std::vector<int> seen;
    for (int i = 0; i < 60 && (seen.empty() || d.focused() != IDC_SINGLE); ++i) {
        seen.push_back(d.focused());
        press(d, Qt::Key_Tab);
    }
    std::vector<int> expected = {IDC_SINGLE, 204,      203,       202,        201,
                                 IDC_LOAD,   IDC_SAVE, IDC_BUILD, IDC_PREVIEW};
    std::vector<int> shown;
    for (int id : seen) {
        if (id != 0) shown.push_back(id);  // the view's own check boxes have no id
    }
    shown.resize(std::min(shown.size(), expected.size() + 2 + 16 + 2));
    std::vector<int> rest = {IDC_SCRUBBER, IDC_ANIMATE};
    for (int s = 0; s < 8; ++s) {
        rest.push_back(IDC_SLIDER0 + s);
        rest.push_back(IDC_SLIDER_VALUE0 + s);
    }
    rest.push_back(kIdOk);
    rest.push_back(kIdCancel);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(shown, expected);
}

TEST(QtKeyboard, MnemonicsSlidersAndEsc) {
    QtDriver d;
    d.open(IDD_EDITOR);
    press(d, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(d.focused(), IDC_FORMULA0 + 3);
    press(d, Qt::Key_L, Qt::AltModifier);  // Load: its file dialog, cancelled
    EXPECT_EQ(d.fileDialogs, std::vector<FileDialogKind>{FileDialogKind::Open});

    d.port().focus(IDC_SLIDER0);
    press(d, Qt::Key_Right);
    press(d, Qt::Key_Right);
    EXPECT_EQ(+d.params().sliderValue[0], 2);
    EXPECT_EQ(d.text(IDC_SLIDER_VALUE0), "2");
    d.port().focus(IDC_SLIDER_VALUE0 + 1);
    auto* spin = static_cast<QSpinBox*>(d.port().widget(IDC_SLIDER_VALUE0 + 1));
    spin->selectAll();
    QTest::keyClicks(spin, "200");
    press(d, Qt::Key_Return);
    EXPECT_EQ(d.sliderPosition(IDC_SLIDER0 + 1), 200);
    EXPECT_EQ(+d.params().sliderValue[1], 200);

    press(d, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(d.result(), 1);

    QtDriver e;
    e.open(IDD_EDITOR);
    press(e, Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(e.result(), 1);
    QtDriver f;
    f.open(IDD_EDITOR);
    press(f, Qt::Key_Escape);
    EXPECT_EQ(f.result(), 2);
    EXPECT_EQ(f.discardQuestions, 0) << "nothing to lose, nothing asked";
}

TEST(QtClosing, EditsThatWereNotSavedAreLostOnlyWhenTheUserSaysSo) {
    QtDriver d;
    d.open(IDD_EDITOR);
    d.type(IDC_FORMULA0, "255 - b");
    d.discardAnswer = false;
    press(d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.discardQuestions, 1);
    EXPECT_STREQ(d.params().formula[0], "b") << "not yet read by a tick";
    d.discardAnswer = true;
    d.click(kIdCancel);
    EXPECT_EQ(d.discardQuestions, 2);
    EXPECT_EQ(d.result(), 2);
}

// A change of what is computed overtakes the render under way, which is dropped; the frame
// shown is that of the newest parameters.
TEST(QtPreview, OvertakenRendersAreDropped) {
    QtDriver d(1280, 720);
    for (size_t i = 0; i < d.instance.host.srcPixels.size(); ++i) {
        d.instance.host.srcPixels[i] = static_cast<uint8_t>(i * 7);
    }
    d.open(IDD_EDITOR);
    d.settle();
    const uint64_t before = d.port().renderer()->delivered();
    const char* heavy =
        "sin(x * 3 + y) * cos(y * 5 - x) / 40 + rnd(9) % 3 + atan(x - 640, y - 360) / 8";
    for (const char* formula : {heavy, "b / 2", heavy, "255 - b"}) {
        setFormula(d.params(), 0, formula);
        compileAll(&d.state(), &d.params());
        d.port().renderPreview(d.instance.binding, {});
    }
    d.settle();
    EXPECT_LE(d.port().renderer()->delivered() - before, 4u);
    const std::vector<uint8_t> p = d.previewPixels();
    ASSERT_EQ(p.size(), 1280u * 720 * 4);
    for (size_t i : {size_t{0}, size_t{1234}, size_t{1280 * 720 - 1}}) {
        EXPECT_EQ(p[4 * i], 255 - d.instance.host.srcPixels[4 * i]) << i;
    }
}

// The frame keeps its shape (its pixels' too) when fitted, and its size at 1:1.
TEST(QtPreview, KeepsTheFrameShape) {
    struct Case {
        int width, height, aspectNum, aspectDen;
    };
    for (const Case c : {Case{1920, 400, 1, 1}, Case{400, 1200, 1, 1}, Case{720, 576, 16, 11}}) {
        SCOPED_TRACE(c.width);
        PreviewView view;
        view.resize(640, 480);
        view.setPixelAspect(c.aspectNum, c.aspectDen);
        QImage frame(c.width, c.height, QImage::Format_RGB32);
        frame.fill(Qt::red);
        view.showFrames(frame, frame);
        const QRectF r = view.frameRect();
        const double shape = c.width * static_cast<double>(c.aspectNum) / c.aspectDen / c.height;
        EXPECT_NEAR(r.width() / r.height(), shape, 0.01);
        EXPECT_TRUE(QRectF(0, 0, 640.5, 480.5).contains(r));
        EXPECT_TRUE(std::abs(r.width() - 640) < 0.5 || std::abs(r.height() - 480) < 0.5);
        view.setActualSize(true);
        EXPECT_NEAR(view.frameRect().height(), c.height, 0.01);
    }
}

// Pictures of the windows for a person to look at: the editor over frames of several shapes,
// with a failing formula, the slider dialog and the build dialog.
void fillGradient(DialogDriver& d) {
    std::vector<uint8_t>& p = d.instance.host.srcPixels;
    const HostPixMap* map = d.instance.host.sourceMap();
    const int w = map->bounds.right, h = map->bounds.bottom;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 4];
            px[0] = static_cast<uint8_t>(255 * x / w);
            px[1] = static_cast<uint8_t>(255 * y / h);
            px[2] = static_cast<uint8_t>((x / 16 + y / 16) % 2 * 200);
            px[3] = 255;
        }
    }
}

void shoot(QtDriver& d, const char* name) {
    d.settle();
    std::filesystem::create_directories(TINCTOR_SHOTS_DIR);
    const QImage image = d.window().window->grab().toImage();
    EXPECT_TRUE(image.save(QString(TINCTOR_SHOTS_DIR) + "/" + name + ".png")) << name;
    // Not blank: more than a few colours.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 20u) << name;
}

TEST(QtPictures, Windows) {
    struct Shot {
        const char* name;
        int width, height;
        const char* formula;  // of blue; nullptr: as it is
    };
    for (const Shot s :
         {Shot{"editor", 320, 240, nullptr}, Shot{"editor-failing", 320, 240, "b + (x"},
          Shot{"editor-wide", 1280, 240, "255 - b"}, Shot{"editor-tall", 240, 640, nullptr}}) {
        SCOPED_TRACE(s.name);
        QtDriver d(s.width, s.height);
        fillGradient(d);
        d.open(IDD_EDITOR);
        if (s.formula != nullptr) {
            d.type(IDC_FORMULA0, s.formula);
            d.tick();
        }
        d.settle();
        const QRectF frame = d.window().preview->frameRect();
        EXPECT_NEAR(frame.width() / frame.height(), double(s.width) / s.height, 0.02);
        shoot(d, s.name);
    }
    QtDriver sliders(320, 240);
    fillGradient(sliders);
    ParamBlock& p = sliders.params();
    p.standalone = p.hasControls = 1;
    p.mapEnabled[1] = p.sliderEnabled[0] = p.sliderEnabled[5] = 1;
    setField(p.mapName[1], "Contrast curve");
    setField(p.sliderName[0], "Strength:");
    setField(p.sliderName[5], "A name rather too long for its place:");
    setField(p.author, "Glow, by someone who writes filters");
    sliders.open(IDD_SLIDERS);
    shoot(sliders, "sliders");
    QtDriver build;
    build.open(IDD_BUILD);
    shoot(build, "build");
}

}  // namespace

namespace {

// OK with an output renders before the window closes: a progress bar and a Cancel of its own,
// a failure shown with the window kept open, and Cancel, which keeps it open too.
TEST(QtRender, OkRendersWithProgressAndCanBeCancelled) {
    QtDriver d;
    std::atomic<int> runs{0};
    std::string outcome;  // what the next run gives when not cancelled
    d.environment.render.output = "out.mkv";
    d.environment.render.run = [&](const ParamBlock& p, const auto& progress,
                                   const auto& cancelled) -> std::string {
        ++runs;
        EXPECT_STREQ(p.formula[0], "255 - b") << "the parameters OK accepted";
        for (int i = 0; i < 200; ++i) {
            progress(i, 200);
            if (cancelled()) return "cancelled";
            std::this_thread::sleep_for(std::chrono::milliseconds(outcome == "wait" ? 10 : 0));
        }
        return outcome == "wait" ? "" : outcome;
    };
    d.open(IDD_EDITOR);
    d.type(IDC_FORMULA0, "255 - b");

    outcome = "wait";
    int seenProgress = -1;
    QTimer::singleShot(300, d.window().window.get(), [&] {
        EXPECT_TRUE(d.window().renderRow->isVisibleTo(d.window().window.get()));
        EXPECT_FALSE(d.window().content->isEnabled());
        seenProgress = d.window().progress->value();
        d.window().stopRender->click();
    });
    d.click(kIdOk);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_GT(seenProgress, 0);
    EXPECT_EQ(d.result(), 0) << "cancelled: the editor stays open";
    EXPECT_TRUE(d.messages.empty());
    EXPECT_TRUE(d.window().content->isEnabled());

    outcome = "cannot write 'out.mkv': No space left on device";
    d.click(kIdOk);
    EXPECT_EQ(d.result(), 0);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].rfind("cannot write 'out.mkv'", 0), 0u) << d.messages[0];

    outcome = "";
    d.click(kIdOk);
    EXPECT_EQ(runs.load(), 3);
    EXPECT_EQ(d.result(), 1);
}

}  // namespace

// Per-frame time of the render's accurate conversions at 1920x1080 on one core: FFmpeg's
// scaler with the render's flags against the conversions of hosts/cli/convert, which give the
// same bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "hosts/cli/convert/bgra_to_yuv.h"
#include "hosts/cli/convert/yuv_to_bgra.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

// Times each conversion twice on the same input, once through swscale and once through YuvToBgra
// or BgraToYuv. Pictures, contexts and converters are built before the benchmark loop, so only the
// per-frame call is measured. Fixed-seed noise gives both members of a pair identical bytes, which
// keeps their times comparable, provided size, colour matrix and range stay matched on both sides.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

// av_frame_free takes the address of a pointer and nulls it; here that is the parameter's own
// copy, so the unique_ptr is unaffected.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Serves as input for the ToBgra runs and as an allocated destination for the FromBgra runs, where
// the noise is simply overwritten.
FramePtr noisePicture(AVPixelFormat format) {
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->width = kWidth;
    f->height = kHeight;
    av_frame_get_buffer(f.get(), 0);
    std::mt19937 random(1);
    // Walks the frame's buffers rather than its visible rows, so row padding is filled too. Random
    // bytes are valid 8-bit samples; in a 10-bit format the 16-bit words could exceed 1023, but
    // that format is used here only as a destination.
    for (int p = 0; p < 4 && f->buf[p] != nullptr; ++p) {
        for (size_t i = 0; i < f->buf[p]->size; ++i) f->buf[p]->data[i] = random() & 0xFF;
    }
    return f;
}

std::vector<uint8_t> noiseFrame() {
    std::vector<uint8_t> bgra(size_t{kWidth} * kHeight * 4);
    std::mt19937 random(2);
    for (uint8_t& b : bgra) b = random() & 0xFF;
    return bgra;
}

void scalerToBgra(benchmark::State& state, AVPixelFormat format) {
    av_log_set_level(AV_LOG_QUIET);
    const FramePtr in = noisePicture(format);
    SwsContext* s = sws_getContext(kWidth, kHeight, format, kWidth, kHeight, AV_PIX_FMT_BGRA,
                                   kFlags, nullptr, nullptr, nullptr);
    // The source is BT.709 in limited range (0), the destination full range (1). Brightness 0 and
    // 1 << 16, which is 1.0 in 16.16 fixed point, for contrast and saturation leave the picture
    // unadjusted.
    sws_setColorspaceDetails(s, sws_getCoefficients(SWS_CS_ITU709), 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> out(size_t{kWidth} * kHeight * 4);
    // BGRA is packed, so only plane 0 is set and the rest stay null; its stride is 4 * 1920 = 7680
    // bytes.
    uint8_t* planes[4] = {out.data()};
    int strides[4] = {4 * kWidth};
    for (auto _ : state) sws_scale(s, in->data, in->linesize, 0, kHeight, planes, strides);
    sws_freeContext(s);
}

void oursToBgra(benchmark::State& state, AVPixelFormat format) {
    const FramePtr in = noisePicture(format);
    YuvToBgra converter;
    converter.prepare(format, kWidth, kHeight, sws_getCoefficients(SWS_CS_ITU709), false);
    std::vector<uint8_t> out(size_t{kWidth} * kHeight * 4);
    for (auto _ : state) converter.convert(in->data, in->linesize, out.data(), 4 * kWidth);
}

void scalerFromBgra(benchmark::State& state, AVPixelFormat format) {
    av_log_set_level(AV_LOG_QUIET);
    const std::vector<uint8_t> in = noiseFrame();
    const FramePtr out = noisePicture(format);
    SwsContext* s = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, format,
                                   kFlags, nullptr, nullptr, nullptr);
    // The ranges swap places against scalerToBgra: full-range BGRA in, limited-range BT.709 out.
    sws_setColorspaceDetails(s, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    const uint8_t* planes[4] = {in.data()};
    const int strides[4] = {4 * kWidth};
    for (auto _ : state) sws_scale(s, planes, strides, 0, kHeight, out->data, out->linesize);
    sws_freeContext(s);
}

void oursFromBgra(benchmark::State& state, AVPixelFormat format) {
    const std::vector<uint8_t> in = noiseFrame();
    const FramePtr out = noisePicture(format);
    BgraToYuv converter;
    converter.prepare(format, kWidth, kHeight, sws_getCoefficients(SWS_CS_ITU709), false);
    for (auto _ : state) converter.convert(in.data(), 4 * kWidth, out->data, out->linesize);
}

}  // namespace

// The second argument only labels the run, as in scalerToBgra/yuv420p; the format after it is what
// the function receives.
BENCHMARK_CAPTURE(scalerToBgra, yuv420p, AV_PIX_FMT_YUV420P)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oursToBgra, yuv420p, AV_PIX_FMT_YUV420P)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scalerToBgra, nv12, AV_PIX_FMT_NV12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oursToBgra, nv12, AV_PIX_FMT_NV12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scalerFromBgra, yuv420p, AV_PIX_FMT_YUV420P)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oursFromBgra, yuv420p, AV_PIX_FMT_YUV420P)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scalerFromBgra, yuva444p10le, AV_PIX_FMT_YUVA444P10LE)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oursFromBgra, yuva444p10le, AV_PIX_FMT_YUVA444P10LE)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

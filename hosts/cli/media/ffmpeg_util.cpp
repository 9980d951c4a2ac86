/*
 * Answers questions about pixel formats, turns FFmpeg error codes into text, and gathers FFmpeg's
 * error messages while a catcher object lives. The catcher's constructor empties a process-wide
 * string and installs a log callback, the callback appends to that string under a mutex, and the
 * destructor puts FFmpeg's default callback back. As the string is shared, constructing a second
 * catcher clears what the first gathered.
 */
#include "hosts/cli/media/ffmpeg_util.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

bool isYuv(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // Grey formats, with or without alpha, have fewer than three components and so do not count as
    // YUV.
    return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB) == 0 && d->nb_components >= 3;
}

bool isJpegFormat(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
           format == AV_PIX_FMT_YUVJ411P;
}

std::string avErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

void silenceFfmpegLog() {
    av_log_set_level(AV_LOG_QUIET);
}

namespace {

constexpr size_t kCaughtLength = 300;
std::mutex gCaughtMutex;
std::string gCaught;

void catchingCallback(void* context, int level, const char* format, va_list arguments) {
    if (level <= AV_LOG_ERROR) {
        char line[512];
        int prefix = 0;  // the message alone, without "[h263 @ 0x...]"
        va_list copy;
        // Formatting uses up a va_list, and the default callback below needs the arguments again.
        va_copy(copy, arguments);
        av_log_format_line(context, level, format, copy, line, sizeof line, &prefix);
        va_end(copy);
        // One line: a line break inside a message becomes a space.
        std::string text;
        for (const char* c = line; *c != '\0'; ++c) text.push_back(*c == '\n' ? ' ' : *c);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        std::lock_guard lock(gCaughtMutex);
        // A reason may take a few lines (a list of what is valid); enough of it for one line.
        if (gCaught.size() < kCaughtLength && !text.empty()) {
            if (!gCaught.empty()) gCaught.push_back(' ');
            gCaught.append(text);
            // With 290 characters held, a space and a 50-character message make 341, cut to 300
            // before the dots; the size test above then drops later messages.
            if (gCaught.size() > kCaughtLength) {
                gCaught.resize(kCaughtLength);
                gCaught.append("...");
            }
        }
    }
    av_log_default_callback(context, level, format, arguments);
}

}  // namespace

FfmpegErrorCatcher::FfmpegErrorCatcher() {
    {
        std::lock_guard lock(gCaughtMutex);
        gCaught.clear();
    }
    av_log_set_callback(catchingCallback);
}

FfmpegErrorCatcher::~FfmpegErrorCatcher() {
    av_log_set_callback(av_log_default_callback);
}

std::string FfmpegErrorCatcher::reason() const {
    std::lock_guard lock(gCaughtMutex);
    return gCaught.empty() ? "" : " (" + gCaught + ")";
}

/*
 * Turns FFmpeg error codes into text and switches the log of its libraries off.
 */
#include "hosts/cli/ffmpeg_util.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

std::string avErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

void silenceFfmpegLog() {
    av_log_set_level(AV_LOG_QUIET);
}

// The input's streams other than the filtered video (audio, subtitles, data) on their way to the
// output: copied packet by packet where the output's container holds their codec, audio and text
// subtitles re-encoded where it does not, and the rest left out with a note saying so.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/common/status.h"

// Packets handed from the reading thread to the writing one.
class PacketQueue {
  public:
    void push(const AVPacket* packet);  // queues a new reference
    std::vector<PacketPtr> take();      // everything queued so far, in order

  private:
    std::mutex mutex_;
    std::vector<PacketPtr> packets_;
};

// Where the other streams come from: the input's container, without its filtered video stream.
struct CarriedStreams {
    const AVFormatContext* input = nullptr;
    int videoStream = -1;
    PacketQueue* queue = nullptr;  // null: the other streams are not carried
    // The part of the input's time line that is read, in microseconds on its clock: the output's
    // time 0 is `origin`.
    int64_t origin = 0;
    int64_t end = INT64_MAX;
};

// The input's chapters that overlap the window, on the output's time line, into `output`.
bool copyChapters(const CarriedStreams& from, AVFormatContext* output);

class AudioTranscoder;
class SubtitleTranscoder;

class StreamCopier {
  public:
    StreamCopier();
    ~StreamCopier();
    StreamCopier(const StreamCopier&) = delete;
    StreamCopier& operator=(const StreamCopier&) = delete;

    // Adds an output stream for each input stream the output can keep; before the header.
    // Streams left out are named in lines on `notes`.
    Status open(const CarriedStreams& from, AVFormatContext* output, const std::string& name,
                std::FILE* notes);
    // Writes the packets queued so far; `flushing` at the end also empties the encoders.
    Status write(bool flushing);

  private:
    struct Route {
        int output = -1;  // stream index in the output, -1: left out
        std::unique_ptr<AudioTranscoder> transcoder;
        std::unique_ptr<SubtitleTranscoder> subtitles;
    };
    Status writeCopy(AVPacket* packet, const Route& route);

    CarriedStreams from_;
    AVFormatContext* output_ = nullptr;
    std::string name_;
    std::vector<Route> routes_;  // by input stream index
};

/*
 * Builds the index of a clip's frames by reading its packets once. The packets of the chosen video
 * stream that are to be shown give their presentation times, keyframes are noted in two parallel
 * lists, and the times are then sorted so that lookups can search them. If one of those packets
 * has no time, all gathered times are dropped, and on request the clip is opened again and its
 * frames are counted by a decoder.
 */
#include "hosts/cli/media/frame_index.h"

#include <algorithm>

namespace {

struct InputCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

// The container opened and probed as the reader opens it, with the video stream it picks.
Status openClip(const std::string& path, const std::string& format, FrameRate rate, InputPtr* input,
                int* stream, const AVCodec** codec) {
    const AVInputFormat* named = nullptr;
    if (!format.empty() && (named = av_find_input_format(format.c_str())) == nullptr) {
        return failure("--input-format '%s': this FFmpeg has no such input format", format.c_str());
    }
    AVDictionary* options = nullptr;
    if (rate.numerator > 0 && rate.denominator > 0) {
        const std::string text =
            std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
        av_dict_set(&options, "framerate", text.c_str(), 0);
    }
    AVFormatContext* opened = nullptr;
    int error = avformat_open_input(&opened, path.c_str(), named, &options);
    av_dict_free(&options);
    if (error < 0) return failure("cannot open '%s': %s", path.c_str(), avErrorText(error).c_str());
    // Ownership passes before probing, so the early returns below still close the container; when
    // the clip is reopened, this also closes the earlier one.
    input->reset(opened);
    error = avformat_find_stream_info(opened, nullptr);
    if (error < 0) {
        return failure("'%s' cannot be read as video: %s", path.c_str(),
                       avErrorText(error).c_str());
    }
    *stream = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, codec, 0);
    if (*stream < 0 || *codec == nullptr) {
        return failure("'%s' has no video or picture that can be decoded", path.c_str());
    }
    return Status::success();
}

// The frames the decoder gives for the stream's packets, for streams whose packets carry no
// times (raw H.264, for one).
Status countByDecoding(AVFormatContext* input, int stream, const AVCodec* codec,
                       const std::string& path, int64_t* frames) {
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    PacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    if (!decoder || !packet || !frame) return failure("out of memory reading '%s'", path.c_str());
    int error = avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar);
    decoder->thread_count = 0;
    if (error >= 0) error = avcodec_open2(decoder.get(), codec, nullptr);
    if (error < 0) {
        return failure("cannot decode '%s' (%s): %s", path.c_str(), codec->name,
                       avErrorText(error).c_str());
    }
    *frames = 0;
    bool draining = false;
    // Frames are taken until the decoder asks for input, and only then is a packet read, so the
    // decoder has room for each packet it is sent.
    for (;;) {
        error = avcodec_receive_frame(decoder.get(), frame.get());
        if (error == 0) {
            ++*frames;
            av_frame_unref(frame.get());
            continue;
        }
        if (error == AVERROR_EOF) return Status::success();
        // Once draining, the decoder has had its last input, so a request for more is an error and
        // not a reason to read on.
        if (error != AVERROR(EAGAIN) || draining) {
            return failure("'%s': decoding failed after frame %lld: %s", path.c_str(),
                           static_cast<long long>(*frames), avErrorText(error).c_str());
        }
        error = av_read_frame(input, packet.get());
        if (error == AVERROR_EOF) {
            draining = true;
            // A null packet tells the decoder that the input is over; it then hands out the frames
            // it still holds, which count too, before it reports the end.
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        if (error < 0) {
            return failure("'%s': reading failed after frame %lld: %s", path.c_str(),
                           static_cast<long long>(*frames), avErrorText(error).c_str());
        }
        if (packet->stream_index == stream) avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
    }
}

}  // namespace

int64_t FrameIndex::framesBefore(int64_t at) const {
    // Needs sorted times. With 0, 40 and 80, asking for 40 gives 1 and asking for 41 gives 2: a
    // frame shown exactly at the time is not counted.
    return std::lower_bound(pts.begin(), pts.end(), at) - pts.begin();
}

int64_t FrameIndex::seekPointFor(int64_t at) const {
    int64_t point = INT64_MIN;
    // The last match in decoding order wins, so the whole list is walked. The test uses the
    // presentation time but the result is the lower of the two times: a keyframe shown at 80 and
    // decoded at 40 gives 40 for a request of 100.
    for (size_t i = 0; i < keyframes.size(); ++i) {
        if (keyframePts[i] <= at) point = keyframes[i];
    }
    return point;
}

Status indexFrames(const std::string& path, const std::string& format, FrameRate rate, bool decode,
                   FrameIndex* index, bool* decoded) {
    *index = FrameIndex{};
    *decoded = false;
    InputPtr input;
    const AVCodec* codec = nullptr;
    Status opened = openClip(path, format, rate, &input, &index->videoStream, &codec);
    if (!opened.ok) return opened;
    const int stream = index->videoStream;
    PacketPtr packet(av_packet_alloc());
    if (!packet) return failure("out of memory reading '%s'", path.c_str());
    int64_t packets = 0;
    bool untimed = false;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            ++packets;
            // Packets an edit list hides are read but never shown.
            if ((packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
                if (packet->pts == AV_NOPTS_VALUE) untimed = true;
                index->pts.push_back(packet->pts);
                if ((packet->flags & AV_PKT_FLAG_KEY) != 0) {
                    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                    index->keyframes.push_back(std::min(packet->pts, dts));
                    index->keyframePts.push_back(packet->pts);
                }
            }
        }
        av_packet_unref(packet.get());
    }
    const AVStream* video = input->streams[stream];
    // Without a count from the container, hidden packets are included, and a clip with no packets
    // still gets 1.
    index->renderCount = video->nb_frames > 0 ? video->nb_frames : std::max<int64_t>(1, packets);
    if (!untimed) {
        // Packets arrive in decoding order, which differs from display order where frames refer to
        // later ones: 0, 120, 40, 80 becomes 0, 40, 80, 120. The keyframe lists are left unsorted,
        // so their entries still pair up.
        std::sort(index->pts.begin(), index->pts.end());
        return Status::success();
    }
    index->pts.clear();
    index->keyframes.clear();
    index->keyframePts.clear();
    if (!decode) return Status::success();
    *decoded = true;
    // From the start again, on a container opened anew: a stream without times may not seek.
    Status reopened = openClip(path, format, rate, &input, &index->videoStream, &codec);
    if (!reopened.ok) return reopened;
    return countByDecoding(input.get(), index->videoStream, codec, path, &index->decodedFrames);
}

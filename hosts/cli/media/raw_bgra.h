// Raw BGRA files: frames of a given size back to back, 4 bytes a pixel, rows from the top. A
// pipe, a FIFO or "-" (standard input or output) is read or written as a stream.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "hosts/cli/outputs/output_file.h"
#include "hosts/cli/pipeline/frame_sink.h"
#include "hosts/cli/pipeline/frame_source.h"

class RawBgraReader : public FrameSource {
  public:
    RawBgraReader() = default;
    ~RawBgraReader() override;
    RawBgraReader(const RawBgraReader&) = delete;
    RawBgraReader& operator=(const RawBgraReader&) = delete;

    // A file's length must be a whole number of width x height frames, at least one; a stream
    // is as long as it runs, its length unknown.
    Status open(const std::string& path, int width, int height, FrameRate rate);

    const SourceInfo& info() const override { return info_; }
    Status read(Frame* frame, bool* end) override;
    bool readAt(int64_t index, uint8_t* pixels) const override;
    bool skip(int64_t count) override {
        if (stream_) return false;
        next_ += count;
        return true;
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool stream_ = false;  // read in order only
    SourceInfo info_;
    int64_t next_ = 0;
};

class RawBgraWriter : public FrameSink {
  public:
    Status open(const std::string& path);
    Status write(const Frame& frame) override;
    Status finish() override;
    ~RawBgraWriter() override;

  private:
    std::string path_;
    std::unique_ptr<OutputFile> output_;  // null for a stream
    std::FILE* file_ = nullptr;
};

// Does the file name end in ".bgra" (any letter case)?
bool isRawBgraPath(const std::string& path);

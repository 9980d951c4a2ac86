/*
 * Reads and writes headerless BGRA frames, from a file by offset or from a stream in order.
 * RawBgraReader::open() decides which by the kind of descriptor: a regular file gets its frame
 * count from its length and is read through readAt(), while a pipe, character device or socket
 * goes through readStream(). next_ numbers the frames in both cases. RawBgraWriter writes to a
 * duplicate of standard output or to an OutputFile's temporary path, which finish() commits.
 */
#include "hosts/cli/media/raw_bgra.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace {

// Reads count bytes at offset; pread keeps no file position, so threads may share the file.
bool readFully(int fd, uint8_t* buffer, size_t count, off_t offset) {
    while (count > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped; 0
        // means the file ended early.
        const ssize_t n = pread(fd, buffer, count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer += n;
        count -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Reads count bytes in order: false at the end of the stream (or on a failure, errno set).
bool readStream(int fd, uint8_t* buffer, size_t count, bool* partial) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // *partial separates an end between frames from one inside a frame, which read() reports
        // as an error.
        if (n <= 0) {
            *partial = done > 0;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool isRawBgraPath(const std::string& path) {
    return path.size() >= 5 && strcasecmp(path.c_str() + path.size() - 5, ".bgra") == 0;
}

RawBgraReader::~RawBgraReader() {
    if (fd_ >= 0) close(fd_);
}

Status RawBgraReader::open(const std::string& path, int width, int height, FrameRate rate) {
    path_ = path == "-" ? "standard input" : path;
    // Standard input is duplicated, so the destructor closes the copy and leaves descriptor 0
    // open.
    fd_ = path == "-" ? fcntl(0, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return failure("cannot open '%s': %s", path_.c_str(), std::strerror(errno));
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        return failure("cannot open '%s': %s", path_.c_str(), std::strerror(errno));
    }
    info_.width = width;
    info_.height = height;
    info_.rate = rate;
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
        stream_ = true;
        return Status::success();
    }
    if (!S_ISREG(st.st_mode)) return failure("'%s' is not a file of frames", path_.c_str());
    // Widened to 64 bits before multiplying. At 1920x1080 a frame is 8294400 bytes, so a file of
    // 16588800 holds two, and one byte more is refused.
    const int64_t frameBytes = int64_t{width} * height * 4;
    const int64_t size = st.st_size;
    if (size == 0 || size % frameBytes != 0) {
        return failure("'%s': %" PRId64
                       " bytes is not a whole number of %dx%d BGRA frames "
                       "(%" PRId64 " bytes each)",
                       path.c_str(), size, width, height, frameBytes);
    }
    info_.frameCount = size / frameBytes;
    return Status::success();
}

Status RawBgraReader::read(Frame* frame, bool* end) {
    frame->pts = next_;
    frame->duration = 1;
    if (stream_) {
        bool partial = false;
        *end = !readStream(fd_, frame->pixels.data(), frame->byteCount(), &partial);
        if (*end && partial) {
            return failure("'%s' ends inside frame %" PRId64 " (%dx%d BGRA frames)", path_.c_str(),
                           next_, info_.width, info_.height);
        }
        // Advances only past a whole frame, so next_ stays the pts of the frame to come.
        if (!*end) ++next_;
        return Status::success();
    }
    *end = next_ >= info_.frameCount;
    if (*end) return Status::success();
    if (!readAt(next_, frame->pixels.data())) {
        return failure("cannot read frame %" PRId64 " of '%s'", next_, path_.c_str());
    }
    ++next_;
    return Status::success();
}

// Leaves next_ alone, so frames can be fetched in any order beside read(); a stream has no offsets
// and answers false.
bool RawBgraReader::readAt(int64_t index, uint8_t* pixels) const {
    if (stream_ || index < 0 || index >= info_.frameCount) return false;
    const size_t frameBytes = static_cast<size_t>(info_.width) * info_.height * 4;
    return readFully(fd_, pixels, frameBytes, static_cast<off_t>(index * frameBytes));
}

RawBgraWriter::~RawBgraWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

Status RawBgraWriter::open(const std::string& path) {
    path_ = path == "-" ? "standard output" : path;
    if (path == "-") {
        file_ = fdopen(fcntl(1, F_DUPFD_CLOEXEC, 0), "wb");  // a stream is written as it comes
    } else {
        output_ = std::make_unique<OutputFile>(path);
        if (!output_->ready().ok) return output_->ready();
        file_ = std::fopen(output_->temporaryPath().c_str(), "wb");
    }
    if (file_ == nullptr)
        return failure("cannot write '%s': %s", path_.c_str(), std::strerror(errno));
    return Status::success();
}

Status RawBgraWriter::write(const Frame& frame) {
    if (std::fwrite(frame.pixels.data(), 1, frame.byteCount(), file_) != frame.byteCount()) {
        return failure("cannot write '%s': %s", path_.c_str(), std::strerror(errno));
    }
    return Status::success();
}

// fclose() writes out what stdio still buffers, so a full disk may show only here; commit()
// therefore waits for it to succeed. file_ is cleared to keep the destructor from closing it
// again.
Status RawBgraWriter::finish() {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) return failure("cannot write '%s': %s", path_.c_str(), std::strerror(errno));
    return output_ ? output_->commit() : Status::success();
}

// Outputs replaced whole or not at all: a file is written under a temporary name beside its
// target and renamed over it when complete; an image sequence is written into a temporary
// folder and its frames moved into place only when all of them are. A failure or an
// interrupting signal leaves what stood there before exactly as it was.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "hosts/common/status.h"

class OutputFile {
  public:
    // Follows a symbolic link to the file it names, so the link stays and its target is
    // replaced. An existing target that is not a regular file is refused (see ready()).
    explicit OutputFile(std::string path);
    ~OutputFile();  // deletes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Why the output cannot be written, or success when the temporary file is ready.
    const Status& ready() const { return ready_; }
    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_; }

    // Moves the temporary file over the target, with the mode the target had (a new file gets
    // the usual mode under the umask).
    Status commit();

  private:
    std::string path_;
    std::string target_;  // path_ with its links followed
    std::string temporary_;
    mode_t mode_ = 0;
    Status ready_;
    bool committed_ = false;
    int pending_ = -1;  // entry in the list that an interrupting signal cleans up
};

// An image sequence: frames named by a pattern with a %d number (frames%04d.png), written into a
// temporary folder beside them.
class OutputSequence {
  public:
    explicit OutputSequence(std::string pattern);
    ~OutputSequence();  // deletes the temporary folder and its frames unless committed
    OutputSequence(const OutputSequence&) = delete;
    OutputSequence& operator=(const OutputSequence&) = delete;

    const Status& ready() const { return ready_; }
    // The same file names inside the temporary folder.
    const std::string& temporaryPattern() const { return temporaryPattern_; }

    // Checks that every frame 0..count-1 can replace what stands at its name, then moves them.
    Status commit(int64_t count);

  private:
    std::string pattern_;
    std::string folder_;  // the temporary folder
    std::string temporaryPattern_;
    Status ready_;
    bool committed_ = false;
    int pending_ = -1;
};

// Refuses an output that is the input file itself (it would be emptied before it is read).
Status checkNotSameFile(const std::string& input, const std::string& output);
// The same for names that may be image-sequence patterns: no frame of the output may be a frame
// (or the file) of the input, whatever the spelling or link that leads to it.
Status checkNotSameFrames(const std::string& input, const std::string& output);

// An output written under a temporary name beside its final one and renamed when complete, so
// a failed or interrupted render leaves no half-written file and an existing file stays as it
// was.
#pragma once

#include <string>

#include "hosts/common/status.h"

class OutputFile {
  public:
    explicit OutputFile(std::string path);
    ~OutputFile();  // deletes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_; }

    // Moves the temporary file to the final path.
    Status commit();

  private:
    std::string path_;
    std::string temporary_;
    bool committed_ = false;
    int pending_ = -1;  // entry in the list that an interrupting signal cleans up
};

// Refuses an output that is the input file itself (it would be emptied before it is read).
Status checkNotSameFile(const std::string& input, const std::string& output);

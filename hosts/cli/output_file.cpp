#include "hosts/cli/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), temporary_(path_ + ".tmp-" + std::to_string(getpid())) {}

OutputFile::~OutputFile() {
    if (!committed_) std::remove(temporary_.c_str());
}

Status OutputFile::commit() {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        return failure("cannot write '%s': %s", path_.c_str(), std::strerror(errno));
    }
    committed_ = true;
    return Status::success();
}

Status checkNotSameFile(const std::string& input, const std::string& output) {
    struct stat in {};
    struct stat out {};
    if (input.empty() || stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0) {
        return Status::success();
    }
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        return failure("'%s': the output would overwrite the input", output.c_str());
    }
    return Status::success();
}

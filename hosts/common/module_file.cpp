/*
 * Reads a whole module file into memory and hands the bytes to readCustomFilter for the builder's
 * view. readModuleFile accepts regular files only, through openInputFile, and both functions turn
 * a failure into one line naming the path.
 */
#include "hosts/common/module_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/common/input_file.h"

Status readModuleFile(const std::string& path, std::vector<uint8_t>* bytes, const char* what) {
    const char* kind = nullptr;
    const int fd = openInputFile(path, &kind);
    if (kind != nullptr) {
        return failure("%s'%s' is %s, not a module file", what, path.c_str(), kind);
    }
    std::FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        // errno is saved before close can change it. When fdopen fails the descriptor is still
        // ours to close; once it succeeds, fclose closes both.
        const int error = errno;
        if (fd >= 0) close(fd);
        return failure("cannot open %s'%s': %s", what, path.c_str(), std::strerror(error));
    }
    bytes->clear();
    uint8_t chunk[65536];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Checked before the chunk is added, so the vector never holds more than the limit; a file
        // of exactly 64 MiB still passes.
        if (bytes->size() + n > kModuleFileLimit) {
            tooLarge = true;
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return failure("cannot read %s'%s'", what, path.c_str());
    if (tooLarge) {
        return failure("%s'%s' is larger than %zu MiB: not a module", what, path.c_str(),
                       kModuleFileLimit >> 20);
    }
    return Status::success();
}

Status readCustomFilterFile(const std::string& path, CustomFilterInfo* info, const char* what) {
    std::vector<uint8_t> bytes;
    Status read = readModuleFile(path, &bytes, what);
    if (!read.ok) return read;
    *info = readCustomFilter(bytes);
    if (info->status != PatchStatus::Finished) {
        return failure("%s'%s': %s", what, path.c_str(), describePatchStatus(info->status));
    }
    return Status::success();
}

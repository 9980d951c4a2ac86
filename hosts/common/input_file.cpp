/*
 * Opens and classifies input paths by file type. openInputFile judges the descriptor it has just
 * opened rather than the path, so the file that was checked is the file that gets read, while
 * checkInputKind looks only at the path and words the refusal.
 */
#include "hosts/common/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

const char* fileKindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

int openInputFile(const std::string& path, const char** kind) {
    *kind = nullptr;
    // O_NONBLOCK only for the open (a regular file ignores it); O_NOCTTY keeps a terminal from
    // becoming the controlling one before it is refused.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // close can change errno, so the fstat error is put back for the caller to report.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *kind = fileKindName(st.st_mode);
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Status checkInputKind(const std::string& path, const char* what) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return Status::success();
    return failure("'%s' is %s, not %s", path.c_str(), fileKindName(st.st_mode), what);
}

/*
 * Writes go to a temporary name that is renamed over the final path on commit. The constructor
 * lists that name in a fixed table, commit takes it out, and the destructor deletes an uncommitted
 * file. A signal handler shares the table and unlinks whatever is still listed.
 */
#include "hosts/cli/output_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Temporary files still open, for the signal handler: an interrupted render leaves none. Fixed
// storage, because a handler may only unlink what it can reach without allocating.
constexpr int kPendingCapacity = 4;
constexpr size_t kPathCapacity = 4096;
char gPending[kPendingCapacity][kPathCapacity];
std::atomic<bool> gPendingUsed[kPendingCapacity];

void removePendingAndExit(int signal) {
    for (int i = 0; i < kPendingCapacity; ++i) {
        if (gPendingUsed[i].load()) unlink(gPending[i]);
    }
    ::signal(signal, SIG_DFL);
    // With the default action restored, the process dies of the signal itself.
    raise(signal);
}

int registerPending(const std::string& path) {
    static const bool installed = [] {
        for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, removePendingAndExit);
        return true;
    }();
    (void)installed;
    // The terminating null must fit too: 4095 characters pass, 4096 give -1 and no signal
    // clean-up.
    if (path.size() >= kPathCapacity) return -1;
    for (int i = 0; i < kPendingCapacity; ++i) {
        if (!gPendingUsed[i].load()) {
            std::memcpy(gPending[i], path.c_str(), path.size() + 1);
            // Raised after the copy, as the handler reads the path of every raised slot.
            gPendingUsed[i].store(true);
            return i;
        }
    }
    return -1;
}

void unregisterPending(int slot) {
    if (slot >= 0) gPendingUsed[slot].store(false);
}

}  // namespace

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), temporary_(path_ + ".tmp-" + std::to_string(getpid())) {
    pending_ = registerPending(temporary_);
}

OutputFile::~OutputFile() {
    if (!committed_) std::remove(temporary_.c_str());
    unregisterPending(pending_);
}

Status OutputFile::commit() {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        return failure("cannot write '%s': %s", path_.c_str(), std::strerror(errno));
    }
    committed_ = true;
    unregisterPending(pending_);
    // Keeps the destructor from freeing a slot another output may have taken since.
    pending_ = -1;
    return Status::success();
}

Status checkNotSameFile(const std::string& input, const std::string& output) {
    struct stat in {};
    struct stat out {};
    // An output that does not exist yet cannot clash.
    if (input.empty() || stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0) {
        return Status::success();
    }
    // Device and inode also match through links and other spellings.
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        return failure("'%s': the output would overwrite the input", output.c_str());
    }
    return Status::success();
}

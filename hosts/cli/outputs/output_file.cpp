#include "hosts/cli/outputs/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "hosts/common/input_file.h"

namespace {

// What an interrupting signal removes: temporary files and folders still being written. Fixed
// storage, because a handler may only touch what it can reach without allocating.
// kClaimed: a slot whose path is being written, which the handler passes over.
enum PendingKind : int { kFree = 0, kFile = 1, kFolder = 2, kClaimed = 3 };
constexpr int kPendingCapacity = 8;
constexpr size_t kPathCapacity = 4096;
struct Pending {
    char path[kPathCapacity];
    std::atomic<int> kind;
};
Pending gPending[kPendingCapacity];

// A commit moves files into place and must not be cut in two by the handler's clean-up: a
// signal that arrives during one waits for it, and a commit that finds the handler at work
// gives up. 0 idle, 1 committing, 2 the handler is removing everything and ending the program.
enum CommitState : int { kIdle = 0, kCommitting = 1, kDying = 2 };
std::atomic<int> gCommitState{kIdle};
std::atomic<int> gDeferredSignal{0};

// Removes a folder and the files in it with system calls only. Threads may still be adding
// frames by path, so the folder is first renamed out of their way: after that a thread can add
// at most the one file whose creation was already under way, and a few rounds remove it too.
void removeFolderNow(const char* path) {
    static char moved[kPathCapacity + 8];
    const size_t length = std::strlen(path);
    std::memcpy(moved, path, length);
    std::memcpy(moved + length, ".gone", sizeof ".gone");
    const char* folder = rename(path, moved) == 0 ? moved : path;
    for (int round = 0; round < 50; ++round) {
        const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        alignas(8) char buffer[4096];
        for (;;) {
            const ssize_t n = getdents64(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
                    unlinkat(fd, name, 0);
                }
                offset += entry->d_reclen;
            }
        }
        close(fd);
        if (rmdir(folder) == 0 || errno != ENOTEMPTY) return;
        const struct timespec pause { 0, 1000000 };
        nanosleep(&pause, nullptr);
    }
}

void removeAllPending() {
    for (Pending& p : gPending) {
        const int kind = p.kind.load();
        if (kind == kFile) unlink(p.path);
        if (kind == kFolder) removeFolderNow(p.path);
    }
}

void onSignal(int signal) {
    for (;;) {
        int idle = kIdle;
        if (gCommitState.compare_exchange_strong(idle, kDying)) break;
        if (idle == kDying) return;  // another thread is already ending the program
        // A commit finishes first and raises the signal then, unless it ended before it could
        // see it: then this handler takes the signal back and acts on it itself.
        gDeferredSignal.store(signal);
        if (gCommitState.load() == kCommitting || gDeferredSignal.exchange(0) == 0) return;
    }
    const int savedErrno = errno;
    removeAllPending();
    errno = savedErrno;
    struct sigaction original {};
    original.sa_handler = SIG_DFL;
    sigaction(signal, &original, nullptr);
    raise(signal);  // delivered as soon as the handler returns
}

// Installed once, and only over signals that are not ignored: under nohup SIGHUP stays ignored.
void installSignalHandlers() {
    static const bool installed = [] {
        // SIGPIPE: a reader of standard output or error that went away (`tinctor ... | head`).
        // SIGXFSZ: a file-size limit ends the program in the middle of a write. SIGQUIT (Ctrl-\)
        // still dumps core after the clean-up.
        constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (int s : kSignals) sigaddset(&action.sa_mask, s);
        for (int s : kSignals) {
            struct sigaction current {};
            if (sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
            sigaction(s, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

int registerPending(const std::string& path, int kind) {
    installSignalHandlers();
    if (path.size() >= kPathCapacity) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (int i = 0; i < kPendingCapacity; ++i) {
        int free = kFree;
        if (!gPending[i].kind.compare_exchange_strong(free, kClaimed)) continue;
        std::memcpy(gPending[i].path, path.c_str(), path.size() + 1);
        gPending[i].kind.store(kind);
        return i;
    }
    errno = EMFILE;
    return -1;
}

void unregisterPending(int slot) {
    if (slot >= 0) gPending[slot].kind.store(kFree);
}

bool beginCommit() {
    int idle = kIdle;
    return gCommitState.compare_exchange_strong(idle, kCommitting);
}

// A signal that arrived during the commit ends the program now, as it would have then.
void endCommit() {
    gCommitState.store(kIdle);
    if (const int signal = gDeferredSignal.exchange(0); signal != 0) raise(signal);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Where writing `path` lands: the path with its symbolic links followed, as editors do. What
// stands there must be a regular file or nothing. *mode is what the replacement gets.
Status resolveTarget(const std::string& path, std::string* target, mode_t* mode) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return failure("cannot write '%s': %s", path.c_str(), std::strerror(errno));
            }
            *target = current;
            *mode = newFileMode();
            return Status::success();
        }
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> link(kPathCapacity);
            const ssize_t n = readlink(current.c_str(), link.data(), link.size() - 1);
            if (n < 0) return failure("cannot write '%s': %s", path.c_str(), std::strerror(errno));
            const std::string to(link.data(), static_cast<size_t>(n));
            current = to[0] == '/' ? to : folderOf(current) + to;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            if (current == path) {
                return failure("cannot write '%s': it is %s; outputs replace only regular files",
                               path.c_str(), fileKindName(st.st_mode));
            }
            return failure(
                "cannot write '%s': the link leads to '%s', which is %s; outputs replace only "
                "regular files",
                path.c_str(), current.c_str(), fileKindName(st.st_mode));
        }
        // A file its owner made read-only is kept, as an editor or the shell would keep it,
        // although a rename could replace it.
        if (faccessat(AT_FDCWD, current.c_str(), W_OK, AT_EACCESS) != 0) {
            return failure("cannot write '%s': %s", path.c_str(), std::strerror(errno));
        }
        *target = current;
        // The new output is another program's file: it must not run with the old one's owner
        // or group.
        *mode = st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
        return Status::success();
    }
    return failure("cannot write '%s': too many levels of symbolic links", path.c_str());
}

// A hidden name beside `target` ending in six X for createTemporary.
std::string temporaryTemplate(const std::string& target) {
    const std::string base = baseOf(target);
    return folderOf(target) + "." + (base.size() <= 200 ? base : std::string("tinctor")) +
           "-XXXXXX";
}

// Creates a file or folder under a free name made from `name` (its last six X replaced) and
// lists it for the signal handler's clean-up before it exists, so that no moment is left in
// which a signal would leave it behind. The slot in the list, or -1 with errno set.
int createTemporary(std::string* name, int kind, int* fd) {
    static std::atomic<uint64_t> counter{0};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t state = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        state ^= ++counter * 0x9E3779B97F4A7C15ull;
        uint64_t bits = state;
        for (size_t i = name->size() - 6; i < name->size(); ++i) {
            (*name)[i] = kLetters[bits % (sizeof kLetters - 1)];
            bits /= sizeof kLetters - 1;
        }
        const int slot = registerPending(*name, kind);
        if (slot < 0) return -1;
        const bool created =
            kind == kFile
                ? (*fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) >= 0
                : mkdir(name->c_str(), 0700) == 0;
        if (created) return slot;
        const int error = errno;
        unregisterPending(slot);
        errno = error;
        if (error != EEXIST) return -1;
    }
    return -1;
}

std::string frameName(const std::string& pattern, int64_t index) {
    std::vector<char> name(kPathCapacity);
    if (av_get_frame_filename2(name.data(), static_cast<int>(name.size()), pattern.c_str(),
                               static_cast<int>(index), AV_FRAME_FILENAME_FLAGS_MULTIPLE) < 0) {
        return std::string();
    }
    return name.data();
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    ready_ = resolveTarget(path_, &target_, &mode_);
    if (!ready_.ok) return;
    std::string name = temporaryTemplate(target_);
    int fd = -1;
    const int slot = createTemporary(&name, kFile, &fd);
    if (slot < 0) {
        ready_ = target_ == path_
                     ? failure("cannot write '%s': %s", path_.c_str(), std::strerror(errno))
                     : failure("cannot write '%s' (a link to '%s'): %s", path_.c_str(),
                               target_.c_str(), std::strerror(errno));
        return;
    }
    close(fd);
    temporary_ = name;
    pending_ = slot;
}

OutputFile::~OutputFile() {
    if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
    unregisterPending(pending_);
}

Status OutputFile::commit() {
    if (!ready_.ok) return ready_;
    if (!beginCommit()) return failure("cannot write '%s': interrupted", path_.c_str());
    chmod(temporary_.c_str(), mode_);
    const bool renamed = rename(temporary_.c_str(), target_.c_str()) == 0;
    const int error = errno;
    if (renamed) {
        committed_ = true;
        unregisterPending(pending_);
        pending_ = -1;
    }
    endCommit();
    if (!renamed) return failure("cannot write '%s': %s", path_.c_str(), std::strerror(error));
    return Status::success();
}

OutputSequence::OutputSequence(std::string pattern) : pattern_(std::move(pattern)) {
    const std::string folder = folderOf(pattern_);
    if (folder.find('%') != std::string::npos) {
        ready_ = failure("'%s': the frame number belongs in the file name, not in a folder's",
                         pattern_.c_str());
        return;
    }
    std::string name = folder + ".tinctor-XXXXXX";
    const int slot = createTemporary(&name, kFolder, nullptr);
    if (slot < 0) {
        ready_ = failure("cannot write '%s': %s", pattern_.c_str(), std::strerror(errno));
        return;
    }
    folder_ = name;
    temporaryPattern_ = folder_ + "/" + baseOf(pattern_);
    pending_ = slot;
}

OutputSequence::~OutputSequence() {
    if (!committed_ && !folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    unregisterPending(pending_);
}

Status OutputSequence::commit(int64_t count) {
    if (!ready_.ok) return ready_;
    struct stat folder {};
    if (stat(folder_.c_str(), &folder) != 0) {
        return failure("cannot write '%s': %s", pattern_.c_str(), std::strerror(errno));
    }
    // Two renders to the same frames commit one after the other, so that the frames all come
    // from one of them; the lock goes with the descriptor, also when a signal ends the program.
    const std::string frames = folderOf(pattern_);
    const int lock =
        open(frames.empty() ? "." : frames.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0) {
        while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) close(fd);
        }
    } unlock{lock};
    // Every frame is checked before the first is moved, so a frame that cannot replace what
    // stands at its name leaves all of them as they were.
    struct Move {
        std::string from, to, name;
        mode_t mode;
    };
    std::vector<Move> moves;
    for (int64_t i = 0; i < count; ++i) {
        Move move{frameName(temporaryPattern_, i), {}, frameName(pattern_, i), 0};
        if (move.from.empty() || move.name.empty()) {
            return failure("cannot write '%s': no name for frame %lld", pattern_.c_str(),
                           static_cast<long long>(i));
        }
        Status resolved = resolveTarget(move.name, &move.to, &move.mode);
        if (!resolved.ok) return resolved;
        struct stat beside {};
        const std::string targetFolder = folderOf(move.to);
        if (stat(targetFolder.empty() ? "." : targetFolder.c_str(), &beside) != 0 ||
            beside.st_dev != folder.st_dev) {
            return failure("cannot write '%s': the link leads to '%s', on another file system",
                           move.name.c_str(), move.to.c_str());
        }
        moves.push_back(std::move(move));
    }
    if (!beginCommit()) return failure("cannot write '%s': interrupted", pattern_.c_str());
    Status status;
    for (const Move& move : moves) {
        chmod(move.from.c_str(), move.mode);
        if (rename(move.from.c_str(), move.to.c_str()) != 0) {
            status = failure("cannot write '%s': %s", move.name.c_str(), std::strerror(errno));
            break;
        }
    }
    if (status.ok) {
        committed_ = rmdir(folder_.c_str()) == 0;
        if (committed_) {
            unregisterPending(pending_);
            pending_ = -1;
        }
    }
    endCommit();
    return status;
}

namespace {

// The files a name stands for: the file itself, or the existing frames of a %d pattern (frames
// 0 up to 64 past the last one found, as a sequence may start at a small number or have gaps).
std::vector<std::pair<dev_t, ino_t>> filesOf(const std::string& name, bool patterns) {
    std::vector<std::pair<dev_t, ino_t>> files;
    struct stat st {};
    if (!patterns || av_filename_number_test(name.c_str()) == 0) {
        if (stat(name.c_str(), &st) == 0) files.emplace_back(st.st_dev, st.st_ino);
        return files;
    }
    for (int64_t i = 0, end = 64; i < end && i <= INT32_MAX; ++i) {
        const std::string frame = frameName(name, i);
        if (frame.empty() || stat(frame.c_str(), &st) != 0) continue;
        files.emplace_back(st.st_dev, st.st_ino);
        end = i + 65;
    }
    return files;
}

Status checkNotInput(const std::string& input, const std::string& output, bool patterns) {
    if (input.empty()) return Status::success();
    const auto inputs = filesOf(input, patterns);
    for (const auto& file : filesOf(output, patterns)) {
        if (std::find(inputs.begin(), inputs.end(), file) != inputs.end()) {
            return failure("'%s': the output would overwrite the input", output.c_str());
        }
    }
    return Status::success();
}

}  // namespace

Status checkNotSameFile(const std::string& input, const std::string& output) {
    return checkNotInput(input, output, false);
}

Status checkNotSameFrames(const std::string& input, const std::string& output) {
    return checkNotInput(input, output, true);
}

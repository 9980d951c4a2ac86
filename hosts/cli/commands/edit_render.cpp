/*
 * Turns a parameter block into the words of a render command and puts such words to use in two
 * ways. shellLine quotes them into text for a shell, while runRenderChild hands them unquoted to a
 * new process of this same program. That child draws on a pseudo-terminal, and the parent reads
 * the other end for progress and, after a failure, for the last message.
 */
#include "hosts/cli/commands/edit_render.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool isPlainWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("_./=:+-,%@^", c) != nullptr;
}

// The length is bounded, so a formula that fills its whole field without a terminator is still
// read correctly.
std::string formulaOf(const ParamBlock& p, int channel) {
    return std::string(p.formula[channel], strnlen(p.formula[channel], kFormulaCapacity));
}

// The last "frame DONE/TOTAL" (or "frame DONE") of the progress line in `text`.
bool lastProgress(const std::string& text, int64_t* done, int64_t* total) {
    // The text holds many redraws of the line, and the last is the newest. "frame 12/50" gives 12
    // and 50; "frame 12" gives 12 and a total of 0.
    const size_t at = text.rfind("frame ");
    if (at == std::string::npos) return false;
    char* end = nullptr;
    const char* from = text.c_str() + at + 6;
    const long long d = std::strtoll(from, &end, 10);
    if (end == from) return false;
    *done = d;
    *total = *end == '/' ? std::strtoll(end + 1, nullptr, 10) : 0;
    return true;
}

// The child's last line of words, its progress lines and terminal codes left out.
std::string lastWords(const std::string& text) {
    std::string line, last;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\033') {
            while (i < text.size() && !(text[i] >= '@' && text[i] <= '~' && text[i] != '[')) ++i;
        } else if (c == '\r' || c == '\n') {
            // A carriage return ends a line too, since progress is redrawn with it. Empty lines
            // are skipped, or the "\n" of a "\r\n" would wipe out the words before it: "frame
            // 3/50\rtinctor: disk full\r\n" gives "disk full".
            if (!line.empty() && line.rfind("frame ", 0) != 0) last = line;
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty() && line.rfind("frame ", 0) != 0) last = line;
    const std::string prefix = "tinctor: ";
    return last.rfind(prefix, 0) == 0 ? last.substr(prefix.size()) : last;
}

}  // namespace

std::vector<std::string> renderWords(const std::string& input, const std::string& output,
                                     const ParamBlock& p) {
    std::vector<std::string> words = {"render"};
    if (!input.empty()) words.push_back(input);
    words.push_back("-o");
    words.push_back(output);
    // Long forms with "=": a formula may begin with a minus sign.
    if (p.singleExpression != 0) {
        // A single expression is kept in the fourth formula; the other three are not passed on.
        words.push_back("--expression=" + formulaOf(p, 3));
    } else {
        constexpr const char* kNames[4] = {"--blue=", "--green=", "--red=", "--alpha="};
        for (int c = 0; c < 4; ++c) words.push_back(kNames[c] + formulaOf(p, c));
    }
    for (int s = 0; s < 8; ++s) {
        // A slider at 0 is left out; slider 2 at 128 becomes the two words --ctl and 2=128.
        if (p.sliderValue[s] != 0) {
            words.push_back("--ctl");
            words.push_back(std::to_string(s) + "=" + std::to_string(p.sliderValue[s]));
        }
    }
    return words;
}

namespace {

// One word as a POSIX shell reads it back: as it stands, in single quotes, or in $'...' with
// escapes for control bytes and quotes.
std::string shellWord(const std::string& w) {
    // An empty word is not plain, so it comes out as '' instead of vanishing from the line.
    bool plain = !w.empty(), printable = true;
    for (char c : w) {
        plain = plain && isPlainWordByte(c);
        printable = printable && static_cast<unsigned char>(c) >= 32 && c != 127 && c != '\'';
    }
    if (plain) return w;
    // Nothing is special to the shell within single quotes, not even $ or a backslash.
    if (printable) return "'" + w + "'";
    std::string out = "$'";
    for (char c : w) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (b < 32 || b == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

std::string shellLine(const std::vector<std::string>& words) {
    std::string line = "tinctor";
    for (const std::string& w : words) {
        // --blue='255 - b': an option's name stays outside the quotes of its value.
        const size_t equals = w.find('=');
        // The split is at the first "=", so any later one in a formula stays inside the quoted
        // value.
        const bool option = w.rfind("--", 0) == 0 && equals != std::string::npos;
        line += ' ';
        line += option ? w.substr(0, equals + 1) + shellWord(w.substr(equals + 1)) : shellWord(w);
    }
    return line;
}

ChildOutcome runRenderChild(const std::string& module, const std::vector<std::string>& words,
                            const std::function<void(int64_t, int64_t)>& progress,
                            const std::function<bool()>& cancelled, std::string* message) {
    std::vector<std::string> all = {"tinctor", "--module", module};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must not change from here until execv.
    for (std::string& w : all) argv.push_back(w.data());
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) {
        *message = std::string("cannot start the render: ") + std::strerror(errno);
        return ChildOutcome::Failed;
    }
    if (child == 0) {
        // /proc/self/exe is this very program, whatever PATH says. If it cannot start, _exit
        // leaves without running the parent's exit handlers or flushing its copied output buffers.
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    std::string seen;
    bool stopped = false;
    for (;;) {
        // The signal is sent once; reading then goes on until the child closes its terminal.
        if (!stopped && cancelled()) {
            kill(child, SIGTERM);
            stopped = true;
        }
        pollfd wait{terminal, POLLIN, 0};
        // Waits 100 ms at most, so cancelled() is asked about ten times a second even while the
        // child is silent.
        if (poll(&wait, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // the child is gone (EIO once its side closes)
        seen.append(buffer, static_cast<size_t>(n));
        int64_t done = 0, total = 0;
        if (lastProgress(seen, &done, &total)) progress(done, total);
        // Bounds the memory of a long render and keeps the end of the text, where lastProgress and
        // lastWords look.
        if (seen.size() > 65536) seen.erase(0, seen.size() - 16384);
    }
    close(terminal);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the exit status, so a child that still finished with 0 after the signal counts
    // as cancelled.
    if (stopped) return ChildOutcome::Cancelled;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ChildOutcome::Done;
    *message = lastWords(seen);
    // Covers a child that ended without a word, as when execv failed and it left with 127.
    if (message->empty()) *message = "the render failed";
    return ChildOutcome::Failed;
}

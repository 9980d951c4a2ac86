/*
 * Declares the join subcommand and runs it. The option parser fills a JoinOptions, which
 * runJoinCommand copies into a JoinRequest for joinChunks; the joining itself happens there. The
 * summary goes to standard error.
 */
#include "hosts/cli/commands/join_command.h"

#include <sys/stat.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "hosts/cli/chunks/chunk_join.h"

CLI::App* addJoinCommand(CLI::App* app, JoinOptions* o) {
    // The options are bound to the fields of *o by address, so that object must outlive the
    // parsing.
    CLI::App* join = app->add_subcommand(
        "join",
        "Put the chunks of tinctor render --chunk together, with the source's sound, subtitles, "
        "chapters, metadata and rotation, as a render of the whole clip writes them");
    join->add_option("OUTPUT", o->output, "The joined file (.mkv, .nut, .mp4, .mov ...)")
        ->required();
    join->add_option("CHUNK", o->chunks, "The chunks, all N of them, in any order")->required();
    join->add_option("--source", o->source,
                     "The clip the chunks were rendered from, when it is no longer where they "
                     "say (it must be the same file)")
        ->option_text("FILE");
    join->add_option("-f,--format", o->format, "Output format by name (matroska, mp4 ...)")
        ->option_text("NAME");
    join->add_flag("--no-audio", o->noAudio, "Leave out the source's audio and other streams");
    join->add_flag("-n,--no-overwrite", o->noOverwrite, "Refuse to replace an existing output");
    join->add_flag("-q,--quiet", o->quiet, "No notes or summary");
    return join;
}

int runJoinCommand(const JoinOptions& o, Status* status) {
    const auto started = std::chrono::steady_clock::now();
    struct stat existing {};
    // This comes before any joining, so a refusal under -n leaves the existing file as it is.
    // Without -n the path is not examined here.
    if (o.noOverwrite && stat(o.output.c_str(), &existing) == 0) {
        *status = failure("'%s' exists, and -n keeps it", o.output.c_str());
        return 1;
    }
    JoinRequest request;
    request.output = o.output;
    request.chunks = o.chunks;
    request.source = o.source;
    request.format = o.format;
    request.noAudio = o.noAudio;
    // The request asks for notes where the option asks for silence, hence the negation.
    request.notes = !o.quiet;
    JoinResult result;
    *status = joinChunks(request, &result);
    if (!status->ok) return 1;
    if (!o.quiet) {
        // The steady clock does not jump when the system time is set, so the duration cannot come
        // out negative.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        std::fprintf(stderr, "tinctor: %d chunk%s, %" PRId64 " frames, in %.2fs to %s\n",
                     result.chunks, result.chunks == 1 ? "" : "s", result.frames, took.count(),
                     o.output.c_str());
    }
    return 0;
}

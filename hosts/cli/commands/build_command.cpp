/*
 * Builds a filter module by patching new parameters into the bytes of an existing one.
 * addBuildCommand binds the command line to a BuildOptions, and runBuildCommand reads the source
 * module, applies formula options and then the build fields to its parameter block, checks the
 * formulas and the module name, patches the bytes in memory and writes them out. Every check comes
 * before the write, so a refused build leaves the target as it was. Failures travel through
 * Status, with 1 as the command's result.
 */
#include "hosts/cli/commands/build_command.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "hosts/cli/formulas/diagnostics.h"
#include "hosts/cli/outputs/output_file.h"
#include "hosts/common/install_layout.h"
#include "hosts/common/module_file.h"
#include "params/builder_patch.h"
#include "params/module_name.h"

namespace {

// The lengths the build dialog stores at most.
constexpr size_t kTitleMax = 253;
constexpr size_t kTextMax = 254;
constexpr size_t kNameTyped = 8;  // the dialog's name field takes 8 characters

// `max` must stay below kTextCapacity to leave room for the NUL. Lengths count bytes, so a
// character of several UTF-8 bytes uses up several. A refused text leaves the field unchanged.
Status setText(char (&field)[kTextCapacity], const std::string& text, size_t max,
               const char* what) {
    if (text.size() > max) {
        return failure("%s is %zu characters long; at most %zu", what, text.size(), max);
    }
    // A NUL inside the text would end it early for whoever reads the field as a C string.
    if (text.find('\0') != std::string::npos) return failure("%s holds a NUL byte", what);
    // NUL-terminated; the bytes after it keep what they held, as the dialog leaves them.
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = 0;
    return Status::success();
}

// "I" or "I=LABEL" with 0 <= I < count.
Status parseControl(const std::string& text, int count, const char* option, int* index,
                    const char** label) {
    // "2=Red" gives index 2 and label "Red", "2" alone gives a null label, which keeps the name
    // already in the block, and "2=" gives an empty label, which clears it. The label points into
    // `text`, so it lives only as long as that string.
    const size_t equals = text.find('=');
    const std::string number = text.substr(0, equals);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), *index);
    // from_chars stops at the first character it cannot use, so the end is compared to refuse
    // "2x". It does accept a minus sign, which the range test then catches.
    if (number.empty() || error != std::errc{} || end != number.data() + number.size() ||
        *index < 0 || *index >= count) {
        return failure("%s '%s': expected a number 0..%d, optionally =LABEL", option, text.c_str(),
                       count - 1);
    }
    *label = equals == std::string::npos ? nullptr : text.c_str() + equals + 1;
    return Status::success();
}

// What the build dialog stores on OK: texts, the offered controls and their names.
Status storeBuildFields(const BuildOptions& o, ParamBlock* p) {
    Status s = Status::success();
    // Whether the option was given decides, not whether its text is empty: --title "" clears the
    // title, while leaving it out keeps the one in the block.
    if (o.titleGiven->count() > 0) s = setText(p->title, o.title, kTitleMax, "--title");
    if (s.ok && o.authorGiven->count() > 0) s = setText(p->author, o.author, kTextMax, "--author");
    if (s.ok && o.nameGiven->count() > 0) {
        // This limit is the tighter one, so the setText call below can only fail on a NUL byte.
        if (o.name.size() > kNameTyped) {
            return failure("--name '%s': a module name has at most %zu characters", o.name.c_str(),
                           kNameTyped);
        }
        s = setText(p->moduleName, o.name, kTextMax, "--name");
    }
    if (!s.ok) return s;
    p->copyright[0] = 0;
    // The source's own choice of controls is dropped here, so the module offers just those named
    // by --map and --slider. The names of the others stay in the block.
    p->hasControls = 0;
    std::memset(p->reserved, 0, sizeof p->reserved);
    std::memset(p->mapEnabled, 0, sizeof p->mapEnabled);
    std::memset(p->sliderEnabled, 0, sizeof p->sliderEnabled);
    // Maps go first because the slider loop tests mapEnabled for conflicts. When a map is given
    // twice, the later label wins.
    for (const std::string& map : o.maps) {
        int i = 0;
        const char* label = nullptr;
        s = parseControl(map, 4, "--map", &i, &label);
        if (s.ok && label != nullptr) s = setText(p->mapName[i], label, kTextMax, "--map label");
        if (!s.ok) return s;
        p->mapEnabled[i] = 1;
    }
    for (const std::string& slider : o.sliders) {
        int j = 0;
        const char* label = nullptr;
        s = parseControl(slider, 8, "--slider", &j, &label);
        if (s.ok && label != nullptr) {
            s = setText(p->sliderName[j], label, kTextMax, "--slider label");
        }
        // Slider j belongs to map j / 2: with --map 2, both --slider 4 and --slider 5 are refused.
        if (!s.ok) return s;
        // The filter's dialog shows a map with the two sliders that drive it, or those sliders.
        if (p->mapEnabled[j / 2] != 0) {
            return failure(
                "--slider %d and --map %d exclude each other: map %d is driven by "
                "sliders %d and %d",
                j, j / 2, j / 2, j / 2 * 2, j / 2 * 2 + 1);
        }
        p->sliderEnabled[j] = 1;
    }
    // The enable flags are 0 or 1, so the OR leaves hasControls at 1 if anything is offered and 0
    // otherwise.
    for (int i = 0; i < 4; ++i) p->hasControls |= p->mapEnabled[i];
    for (int j = 0; j < 8; ++j) p->hasControls |= p->sliderEnabled[j];
    return Status::success();
}

// Keeps the slash, so a file name can be appended directly: "a/b.mtx" gives "a/", and "b.mtx"
// gives an empty string, meaning the current folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The bytes go to OutputFile's temporary path, and commit is reached only after both the write and
// the close have succeeded.
Status writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    OutputFile out(path);
    if (!out.ready().ok) return out.ready();
    std::FILE* file = std::fopen(out.temporaryPath().c_str(), "wb");
    if (file == nullptr) {
        return failure("cannot write '%s': %s", path.c_str(), std::strerror(errno));
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved now because fclose may overwrite errno.
    const int error = errno;
    // fclose flushes buffered data, so a full disk may show up only here. The message uses the
    // error of whichever call failed first.
    if (std::fclose(file) != 0 || !written) {
        return failure("cannot write '%s': %s", path.c_str(),
                       std::strerror(written ? errno : error));
    }
    return out.commit();
}

}  // namespace

// The parser writes straight into `o`, which therefore has to outlive parsing. The three kept
// option pointers later tell an option that was given from one left at its default.
CLI::App* addBuildCommand(CLI::App* app, BuildOptions* o) {
    CLI::App* build = app->add_subcommand(
        "build", "Write a custom filter module for Windows from the Windows module file");
    build->add_option("SOURCE", o->source,
                      "The Windows module (.mtx) to build from (default: the installed one)");
    build
        ->add_option("-o,--output", o->output,
                     "Module to write (default: NAME.mtx beside SOURCE; in the current folder "
                     "when built from the installed module)")
        ->option_text("FILE");
    o->nameGiven = build
                       ->add_option("--name", o->name,
                                    "Module name, at most 8 characters (default: the source's)")
                       ->option_text("NAME");
    o->titleGiven =
        build->add_option("--title", o->title, "Menu title and caption (default: the source's)")
            ->option_text("TEXT");
    o->authorGiven = build->add_option("--author", o->author, "Shown in the filter's dialog")
                         ->option_text("TEXT");
    // A vector option would otherwise go on taking the arguments after it; with one value per use,
    // "--map 0=Red in.mtx" leaves in.mtx to be SOURCE. The option can still be repeated.
    build->add_option("--map", o->maps, "Offer map I (0..3), labelled LABEL")
        ->option_text("I[=LABEL]")
        ->allow_extra_args(false);
    build->add_option("--slider", o->sliders, "Offer slider J (0..7), labelled LABEL")
        ->option_text("J[=LABEL]")
        ->allow_extra_args(false);
    build->add_flag("--replace", o->replace, "Replace a module of that name that exists");
    build->add_flag("--force", o->force, "Build even when a formula does not compile");
    addFormulaOptions(build, &o->formulas);
    return build;
}

int runBuildCommand(const Module& module, const BuildOptions& given, Status* status) {
    // Without SOURCE, the installed Windows module, whose folder is not the user's to write in.
    BuildOptions o = given;
    if (o.source.empty()) {
        *status = findWindowsModule(&o.source);
        if (!status->ok) return 1;
    }
    // Uses `given`, as o.source has been filled in by now: for the installed module the folder
    // stays empty and the default target lands in the current one.
    const std::string folder = given.source.empty() ? std::string() : folderOf(o.source);
    std::vector<uint8_t> bytes;
    *status = readModuleFile(o.source, &bytes);
    if (!status->ok) return 1;
    // The editor edits the block its module carries; --params-from starts from another's.
    const CustomFilterInfo source = readCustomFilter(bytes);
    // Needed even with --params-from, since the source still supplies the module that gets
    // patched.
    if (source.status != PatchStatus::Finished) {
        *status = failure("cannot build from '%s': %s", o.source.c_str(),
                          describePatchStatus(source.status));
        return 1;
    }
    ParamBlock params = source.params;
    if (!o.formulas.paramsFrom.empty()) {
        *status = buildParams(module, o.formulas, &params);
    } else {
        *status = applyFormulaOptions(o.formulas, &params);
    }
    if (!status->ok) return 1;
    *status = storeBuildFields(o, &params);
    if (!status->ok) return 1;

    // Checks the final parameters, whichever of the block, --params-from and the formula options
    // they came from.
    const FormulaChecks checks = checkFormulas(module, params);
    if (anyUsedChannelFailed(checks)) {
        printDiagnostics(stderr, params, checks);
        // With --force the diagnostics have still been printed, but the build goes on.
        if (!o.force) {
            *status = failure("the formulas do not compile (--force builds anyway)");
            return 1;
        }
    }

    // One byte longer than the field and zeroed, so the name is terminated even if the field is
    // full without a NUL.
    char name[kTextCapacity + 1] = {};
    std::memcpy(name, params.moduleName, kTextCapacity);
    // Source "x/old.mtx" with module name "NEW" gives "x/NEW.mtx"; -o replaces the whole path,
    // folder included.
    const std::string target = o.output.empty() ? folder + name + ".mtx" : o.output;
    // The source module is loaded in the host that runs it, as the builder's own module is.
    char probe[kModuleNameProbe + 1] = {};
    std::memcpy(probe, name, kModuleNameProbe);
    const bool loaded = isHostModuleName(probe) || baseNameOf(o.source) == probe;
    const ModuleNameCheck check =
        checkModuleName(name, loaded, o.replace ? nullptr : target.c_str());
    switch (check) {
        case ModuleNameCheck::Usable:
            break;
        case ModuleNameCheck::NotAFileName:
            *status = isDeviceName(name)
                          ? failure(
                                "module name '%s' is the name of a device (such as CON, NUL, "
                                "COM1 or LPT1): choose a different one",
                                name)
                          : failure("module name '%s': not a file name", name);
            return 1;
        case ModuleNameCheck::Reserved:
            *status = failure("module name '%s' is a reserved name: choose a different one", name);
            return 1;
        case ModuleNameCheck::Exists:
            *status = failure("'%s' exists: choose a different module name (or --replace)",
                              target.c_str());
            return 1;
    }
    // An empty name matters here only when the target is named after it; with -o the file has a
    // name of its own.
    if (name[0] == 0 && o.output.empty()) {
        *status = failure("the module name is empty: give --name");
        return 1;
    }
    *status = checkNotSameFile(o.source, target);
    if (!status->ok) return 1;

    ParamBlock scratch;
    // Patches `bytes` in memory; the source file itself is not written to.
    const PatchOutcome outcome = patchCustomFilter(bytes, params, &scratch);
    if (outcome.status != PatchStatus::Finished) {
        *status = failure("cannot build from '%s': %s", o.source.c_str(),
                          describePatchStatus(outcome.status));
        return 1;
    }
    // Not an error: the note goes to standard error and the module is still written.
    if (!outcome.resourcesWritten) {
        std::fprintf(stderr,
                     "tinctor: '%s' has no PARM or TEXT resource: only the module name was "
                     "written\n",
                     o.source.c_str());
    }
    *status = writeWhole(target, bytes);
    if (!status->ok) return 1;
    // Standard output gets the path alone, so a script can capture it apart from the notes and
    // diagnostics.
    std::printf("%s\n", target.c_str());
    return 0;
}

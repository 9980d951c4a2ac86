/*
 * Works out file locations from the folder of the running executable, which programFolder reads
 * from /proc/self/exe. placeIn joins that folder with a relative path fixed at build time, and the
 * finders either list the resulting places or test them with isFile.
 */
#include "hosts/common/install_layout.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kModuleFileName = "tinctor.so";
constexpr const char* kWindowsModuleFileName = "tinctor.mtx";

// "folder/relative/name" with the dot-dots taken out, as a user would write it.
std::string placeIn(const std::string& folder, const char* relative, const char* name) {
    std::filesystem::path place(folder);
    // An empty relative part means the folder itself. With folder /opt/t/bin, relative
    // ../lib/tinctor and name tinctor.so the result is /opt/t/lib/tinctor/tinctor.so.
    if (relative[0] != 0) place /= relative;
    return (place / name).lexically_normal().string();
}

bool isFile(const std::string& path) {
    // The error_code overload does not throw on a failed lookup; a missing or unreachable place
    // just counts as no file.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string programFolder() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ".";
    *slash = 0;
    // /usr/bin/tinctor gives /usr/bin; for /tinctor the cut leaves nothing, so the root is
    // returned.
    return path[0] != 0 ? path : "/";
}

std::vector<std::string> moduleCandidates(const std::string& folder) {
    return {placeIn(folder, "", kModuleFileName),
            placeIn(folder, TINCTOR_BIN_TO_MODULE_DIR, kModuleFileName)};
}

std::vector<std::string> companionCandidates(const char* name) {
    const std::string folder = programFolder();
    return {placeIn(folder, "", name), placeIn(folder, TINCTOR_BIN_TO_MODULE_DIR, name)};
}

Status findModule(const std::string& given, const char* environment, std::string* path) {
    // An explicit choice is taken without checking that it exists; a wrong path is not replaced by
    // another candidate.
    if (!given.empty()) {
        *path = given;
        return Status::success();
    }
    if (environment != nullptr && environment[0] != 0) {
        *path = environment;
        return Status::success();
    }
    const std::vector<std::string> places = moduleCandidates(programFolder());
    for (const std::string& place : places) {
        if (isFile(place)) {
            *path = place;
            return Status::success();
        }
    }
    std::string looked;
    for (const std::string& place : places) looked += (looked.empty() ? "" : " and ") + place;
    return failure(
        "cannot find the module %s: looked for %s (give --module FILE or set "
        "TINCTOR_MODULE)",
        kModuleFileName, looked.c_str());
}

Status findWindowsModule(std::string* path) {
    const std::string place =
        placeIn(programFolder(), TINCTOR_BIN_TO_DATA_DIR, kWindowsModuleFileName);
    if (!isFile(place)) {
        return failure(
            "no Windows module given, and none is installed: looked for %s (give the "
            "%s of a Windows build)",
            place.c_str(), kWindowsModuleFileName);
    }
    *path = place;
    return Status::success();
}

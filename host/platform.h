// Platform services the module uses besides the host: its own resources and file path, the
// string table, files, the abort test and message boxes. Declared once here, defined once per
// platform (platform/native, platform/win32), so the core never includes a platform header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A resource type or name: either a text ("PARM", "COSINE") or a numeric id.
struct ResName {
    const char* text;  // nullptr for a numeric id
    uint16_t id;
};
constexpr ResName resId(uint16_t id) {
    return {nullptr, id};
}
constexpr ResName resNamed(const char* text) {
    return {text, 0};
}

// Standard numeric resource types.
constexpr ResName kRcData = resId(10);

// Finds a resource of the running module; the data stays valid while the module is loaded.
bool findModuleResource(ResName type, ResName name, const uint8_t** data, uint32_t* size);

// String `id` of the module's string table into buf (NUL-terminated, at most cap bytes with the
// NUL). Returns the length, 0 when the string is missing or empty.
int loadModuleString(uint32_t id, char* buf, int cap);

// Full path of the running module file. False when it cannot be had or does not fit.
bool moduleFilePath(char* buf, size_t cap);

// The abort test: is a key press or a left click waiting for this thread? Removes nothing.
// `firstOfFrame` marks the first test of a render, which a platform may make more thoroughly
// than the ones after it, which need only see what reached the queue since; a test that does
// not say is made as a first one.
bool inputWaiting(bool firstOfFrame = true);

// Files, by path. A handle of -1 is no file.
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;
FileHandle fileCreate(const char* path);  // create or empty, for writing
FileHandle fileOpenRead(const char* path);
FileHandle fileOpenReadWrite(const char* path);
int32_t fileRead(FileHandle file, void* buffer, int32_t count);         // bytes read, -1 error
int32_t fileWrite(FileHandle file, const void* buffer, int32_t count);  // bytes written, -1 error
void fileClose(FileHandle file);
bool fileDelete(const char* path);
bool fileExists(const char* path);
// Renames `from` over the regular file or the free name `to` in one step. False, with both left
// as they were, where that cannot be done (`to` is a link, a folder or a device; another drive).
bool fileReplace(const char* from, const char* to);

// Is a module of that name loaded in this process? A name without an extension is looked up
// with the platform's default library extension.
bool moduleLoaded(const char* name);

// A writable view of a whole open file: what is written into it reaches the file.
struct FileView {
    uint8_t* data = nullptr;
    size_t size = 0;
    intptr_t mapping = 0;  // the platform's mapping object, if it has one
};
// Maps the whole file for reading and writing. False (and no view) when the file is empty or
// cannot be mapped; the file stays open either way.
bool fileMapReadWrite(FileHandle file, FileView* view);
// Unmaps the view and closes its mapping object; the file stays open.
void fileUnmap(FileView* view);

// A message box with one OK button, owned by the host's main window; returns when closed.
enum class MessageIcon { Stop, Information };
void showMessageBox(const char* text, const char* caption, MessageIcon icon);

// The directory separator of the platform's paths.
char pathSeparator();

// Memory for translated machine code, never writable and executable at once: mapped
// read-write, filled, then sealed read-execute. nullptr or false on failure.
void* codeMemoryMap(size_t size);
bool codeMemorySeal(void* memory, size_t size);
void codeMemoryUnmap(void* memory, size_t size);

}  // namespace platform

// Reading a module file as the custom filter builder does: the image check, the sections that
// hold the resource and export directories, and the resources of string-named types. Works on a
// byte range (a file mapping or a buffer); every position read from the file is checked against
// its size before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

enum class ImageKind { None, Mz, Ne, Le, Pe };

// None: no "MZ" at the start. NE, LE or PE by the signature at the new-header position the DOS
// header names; MZ when it names none of them (or a position outside the file).
ImageKind imageKind(std::span<const uint8_t> image);

// One resource of a string-named type.
struct ResourceEntry {
    char type[8];        // the type's name, cut to 7 bytes, NUL-terminated
    int32_t typeLength;  // characters of the name as stored in the file
    int32_t id;          // numeric id of the name; -1 for a name given as a string
    int32_t position;    // file position of the data
    int32_t size;        // bytes of data, all inside the file
};

// True when the entry's type is exactly `name` (a name cut to fit is never equal to anything).
bool resourceTypeIs(const ResourceEntry& entry, const char* name);

// The resources of string-named types below the resource directory at file position
// `directory`, in directory order: every name and language of each type. `difference` turns a
// data RVA into a file position. Returns the number of rows, or -1 when a directory, entry,
// name or data range lies outside the image.
int32_t listNamedResources(std::span<const uint8_t> image, uint32_t directory, int64_t difference,
                           std::vector<ResourceEntry>* rows);

// Where the builder patches a PE image.
struct ImageLayout {
    bool readable = false;  // the headers and section table lie inside the image
    bool haveResources = false;
    bool haveName = false;
    uint32_t resourceDirectory = 0;  // file positions
    int64_t resourceDifference = 0;  // file position minus RVA in the resource section
    uint32_t moduleName = 0;         // the export directory's module-name string
};

// Goes through the section table in order. A section that holds the resource directory is not
// also searched for the export directory; a later section that holds a directory replaces an
// earlier one. The module-name position is found only with 7 bytes of room inside the image.
ImageLayout locateDirectories(std::span<const uint8_t> image);

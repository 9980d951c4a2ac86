// Reading a module file as the custom filter builder does: the image check, the sections that
// hold the resource directory and the export directory, the module-name string, and the rows of
// the resources whose types are named by strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Its own namespace: the module's builder has functions of the same names, and the tests read
// files with this reader to check that one.
namespace pe_reader {

enum class ImageKind { None, Mz, Ne, Le, Pe };

ImageKind imageKind(const std::vector<uint8_t>& file);

struct ModuleLayout {
    bool found = false;        // both directories lie in sections
    uint32_t resourceDir = 0;  // file position
    int64_t resourceDifference = 0;
    uint32_t nameString = 0;  // file position of the export directory's module name
    int resourceSection = -1;
    int exportSection = -1;
};

// The sections are visited in order; the one that holds the resource directory is not searched
// for the export directory as well.
ModuleLayout locateDirectories(const std::vector<uint8_t>& file);

struct ResourceRow {
    std::string type;  // the type's name, from UTF-16
    int32_t id = 0;
    uint32_t position = 0;  // file position of the data
    uint32_t size = 0;
};

// The resources of string-named types, in directory order. Positions outside the file end the
// walk.
std::vector<ResourceRow> listNamedResources(const std::vector<uint8_t>& file,
                                            const ModuleLayout& layout);

bool readWholeFile(const std::string& path, std::vector<uint8_t>* bytes);
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace pe_reader

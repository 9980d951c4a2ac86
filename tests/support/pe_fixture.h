// Small crafted module files for the builder's tests: a PE image with an export section that
// names the module "singleZ.mtx" and a resource section holding the resources asked for, plus
// the positions of its fields so that a test can break one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FixtureResource {
    std::string type;  // empty: the numeric type below
    uint16_t typeId = 10;
    uint16_t id = 1;
    std::vector<uint8_t> data;
};

struct FixtureOptions {
    std::vector<FixtureResource> resources;
    bool oneSection = false;  // export and resource data in a single section
};

struct FixtureImage {
    std::vector<uint8_t> bytes;
    uint32_t newHeader = 0;  // file positions
    uint32_t sectionTable = 0;
    uint32_t exportDirectory = 0;
    uint32_t moduleName = 0;
    uint32_t resourceDirectory = 0;
    std::vector<uint32_t> dataEntries;  // one per resource, in the order given
    std::vector<uint32_t> typeNames;    // the name strings of string-named types, in order
};

FixtureImage makeFixtureImage(const FixtureOptions& options);

// The resources of a module: PARM 16000 (the default block), TEXT 1000 (253 bytes, "Tinctor"),
// TYPE 1000, and an RCDATA table. `parmSize` and `textSize` change those two sizes.
std::vector<FixtureResource> moduleResources(int parmSize = 8300, int textSize = 253);

uint32_t readU32(const std::vector<uint8_t>& bytes, uint32_t at);
void writeU32(std::vector<uint8_t>* bytes, uint32_t at, uint32_t value);
void writeU16(std::vector<uint8_t>* bytes, uint32_t at, uint16_t value);

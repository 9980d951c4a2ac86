// Records whose layout is a file format or a host contract.
#include <gtest/gtest.h>

#include <cstring>

#include "base/filter_state.h"
#include "params/module_data.h"
#include "params/param_block.h"
#include "platform/native/native_hooks.h"

namespace {

// Returns the first entry whose type is the given text and whose id matches, or nullptr. Entries
// without a type text are skipped before strcmp could read a null pointer.
const ModuleResource* findResource(const char* type, uint16_t id) {
    for (const ModuleResource& r : moduleDataResources()) {
        if (r.type.text && std::strcmp(r.type.text, type) == 0 && r.name.id == id) return &r;
    }
    return nullptr;
}

TEST(Layout, FltdCarriesTheParameterOffset) {
    const ModuleResource* fltd = findResource("FLTD", 1);
    ASSERT_NE(fltd, nullptr);
    ASSERT_EQ(fltd->size, 50u);
    int32_t offset;
    // Copied bytewise because the value sits at byte 4 of a byte array, which promises no int32_t
    // alignment.
    std::memcpy(&offset, fltd->data + 4, 4);
    // A field added to FilterState ahead of params moves this offset, and the resource must then
    // change with it.
    EXPECT_EQ(offset, static_cast<int32_t>(offsetof(FilterState, params)));
}

TEST(Layout, DataResourcesHaveTheirSizes) {
    struct Expected {
        const char* type;
        uint16_t id;
        uint32_t size;
    };
    for (const Expected& e : {Expected{"PARM", 16000, 8300}, Expected{"TEXT", 1000, 253},
                              Expected{"TYPE", 1000, 6}, Expected{"FLVS", 1000, 4}}) {
        SCOPED_TRACE(e.type);
        const ModuleResource* r = findResource(e.type, e.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->size, e.size);
    }
    const uint8_t type[6] = {0x00, 0x00, 0x74, 0x6C, 0x46, 0x56};
    // Neither lookup can be null here: the ASSERT_NE in the loop has already ended the test if one
    // was missing.
    EXPECT_EQ(std::memcmp(findResource("TYPE", 1000)->data, type, 6), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(findResource("TEXT", 1000)->data + 2), "Tinctor");
}

TEST(Layout, EmbeddedDefaults) {
    const ParamBlock p = makeDefaultParams();
    // The unary plus passes a copy of the value, so EXPECT_EQ binds no reference to the field
    // itself.
    EXPECT_EQ(+p.size, 8300);
    EXPECT_EQ(+p.standalone, 0);  // the delivered module is the editor
    EXPECT_EQ(+p.hasControls, 0);
    EXPECT_STREQ(p.title, "Tinctor");
    EXPECT_STREQ(p.moduleName, "single");
    EXPECT_STREQ(p.mapName[3], "Map 3");
    EXPECT_STREQ(p.sliderName[7], "Slider 7:");
    EXPECT_STREQ(p.formula[0], "b");
    EXPECT_STREQ(p.formula[3], "a");
    // Everything not named above is zero, including the bytes after each text.
    ParamBlock expected;
    // memset also clears any padding, which the memcmp below compares too.
    std::memset(&expected, 0, sizeof expected);
    expected.size = 8300;
    std::memcpy(expected.title, "Tinctor", 7);
    std::memcpy(expected.moduleName, "single", 6);
    // Copied from p itself, so the memcmp checks only what follows each name: "Map 3" fills 5
    // bytes, "Slider 7:" 9.
    for (int i = 0; i < 4; ++i) std::memcpy(expected.mapName[i], p.mapName[i], 5);
    for (int i = 0; i < 8; ++i) std::memcpy(expected.sliderName[i], p.sliderName[i], 9);
    const char channels[] = "bgra";
    for (int i = 0; i < 4; ++i) expected.formula[i][0] = channels[i];
    EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0);
}

}  // namespace

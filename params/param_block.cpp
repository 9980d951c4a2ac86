// Embedded defaults of the parameter block and its loading from the module's PARM resource.
#include "params/param_block.h"

#include <cstdio>
#include <cstring>

#include "host/module_resource.h"

namespace {

// Text longer than the field is cut to kTextCapacity - 1 characters and still ends with a NUL.
void setText(char (&field)[kTextCapacity], const char* text) {
    std::snprintf(field, sizeof field, "%s", text);
}

}  // namespace

ParamBlock makeDefaultParams() {
    ParamBlock p;
    // Fields not set below, such as the slider values, stay 0, and writeDefaultParamBytes copies
    // the record raw, so they reach the resource too.
    std::memset(&p, 0, sizeof p);
    p.size = kParamBlockSize;
    p.standalone = 0;  // the delivered module is the editor
    setText(p.title, "Tinctor");
    setText(p.moduleName, "single");
    for (int i = 0; i < 4; ++i) {
        std::snprintf(p.mapName[i], kTextCapacity, "Map %d", i);
    }
    for (int i = 0; i < 8; ++i) {
        std::snprintf(p.sliderName[i], kTextCapacity, "Slider %d:", i);
    }
    // Index order is blue first: formula[0] is "b" and formula[2] is "r".
    const char* const channels[4] = {"b", "g", "r", "a"};
    for (int i = 0; i < 4; ++i) {
        std::snprintf(p.formula[i], kFormulaCapacity, "%s", channels[i]);
    }
    return p;
}

void writeDefaultParamBytes(uint8_t (&out)[kParamBlockSize]) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the block is stored little-endian");
    const ParamBlock p = makeDefaultParams();
    // The copy relies on the record being exactly kParamBlockSize bytes, the length of out.
    std::memcpy(out, &p, sizeof p);
}

// Nothing is returned, so a missing resource shows only in the block: size is 0, not
// kParamBlockSize.
void loadParamsFromModule(ParamBlock* params) {
    std::memset(params, 0, sizeof *params);
    copyModuleResource(platform::resNamed("PARM"), platform::resId(16000), params, sizeof *params);
}

// Bytes of the data resources and the texts of the string table.
#include "params/module_data.h"

#include <array>

#include "ops/trig_tables.h"
#include "params/param_block.h"
#include "resources/h/resource.h"

namespace {

using platform::resId;
using platform::resNamed;

// TEXT 1000: a 16-bit 0, then the menu title, NUL-terminated and zero-filled to 253 bytes.
constexpr std::array<uint8_t, 253> kText = [] {
    std::array<uint8_t, 253> text{};
    const char title[] = "Tinctor";
    // The array starts out all zero, so bytes 0 and 1 stay 0 and the title's seven letters land at
    // 2 to 8, with byte 9 as their NUL. The 2 has to agree with kTextTitleOffset, where
    // patchCustomFilter writes a new title.
    for (int i = 0; title[i] != 0; ++i) text[2 + i] = static_cast<uint8_t>(title[i]);
    return text;
}();

// TYPE 1000: a 16-bit 0, then the code 'VFlt' as a little-endian 32-bit value.
constexpr uint8_t kType[6] = {0x00, 0x00, 0x74, 0x6C, 0x46, 0x56};

// FLTD 1: int32 0, int32 26046 (where the parameters start in the filter state), int32 4,
// int32 4, int16 4, eight int32 3.
constexpr uint8_t kFltd[50] = {0x00, 0x00, 0x00, 0x00, 0xBE, 0x65, 0x00, 0x00, 0x04, 0x00,
                               0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x00,
                               0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                               0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00,
                               0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};

constexpr uint8_t kFlvs[4] = {0x00, 0x00, 0x03, 0x00};

// Room for the four blocks that are computed at run time, beside the list of all eight resources.
// The array bounds double as resource sizes through sizeof below.
struct Tables {
    uint8_t parm[kParamBlockSize];
    uint8_t cosine[kCosineResourceSize];
    uint8_t arctan[kArctanResourceSize];
    uint8_t vector[kVectorResourceSize];
    // The whole array is handed out, so its bound must equal the number of entries filled in
    // tables(); an extra element would reach callers zeroed.
    ModuleResource list[8];
};

const Tables& tables() {
    // Built on the first call and only once, even when threads race for it; later calls get the
    // same object.
    static const Tables t = [] {
        Tables x{};
        writeDefaultParamBytes(x.parm);
        writeCosineResource(x.cosine);
        writeArctanResource(x.arctan);
        writeVectorResource(x.vector);
        // findTargets looks for PARM and TEXT by these type names and ids. In a module built with
        // another type name here, patchCustomFilter would find no such row, write only the module
        // name and still return Finished.
        x.list[0] = {resNamed("PARM"), resId(IDR_PARM), x.parm, sizeof x.parm};
        x.list[1] = {resNamed("TEXT"), resId(IDR_TEXT), kText.data(), kText.size()};
        x.list[2] = {resNamed("TYPE"), resId(IDR_TYPE), kType, sizeof kType};
        x.list[3] = {resNamed("FLTD"), resId(IDR_FLTD), kFltd, sizeof kFltd};
        x.list[4] = {resNamed("FLVS"), resId(IDR_FLVS), kFlvs, sizeof kFlvs};
        // The three tables go by a string name, where the rows above have a numeric id;
        // sameResName does not match one form against the other, so a lookup has to use the same
        // form as the list.
        x.list[5] = {platform::kRcData, resNamed("COSINE"), x.cosine, sizeof x.cosine};
        x.list[6] = {platform::kRcData, resNamed("ARCTAN"), x.arctan, sizeof x.arctan};
        x.list[7] = {platform::kRcData, resNamed("VECTOR"), x.vector, sizeof x.vector};
        return x;
    }();
    return t;
}

constexpr ModuleString kStrings[] = {
    {IDS_FILE_FILTER, "Settings (*.vxs)!*.vxs!All Files (*.*)!*.*!"},
    {IDS_OPEN_ERROR, "An error occured while trying to open the settings file."},
    {IDS_WRITE_ERROR, "An error occured while trying to write to the settings file."},
    {IDS_READ_ERROR, "An error occured while trying to read from the settings file."},
    {IDS_DIALOG_ERROR, "An error occured while trying to create the dialog."},
    {IDS_SETTINGS_CAPTION, "%s Settings"},
    {IDS_RESERVED_NAME,
     "The module name you have chosen is a reserved name.  Please choose a different module "
     "name."},
    {IDS_NAME_EXISTS,
     "A plug-in with this module name already exists.  Please choose a different module name."},
    {IDS_BUILD_DONE,
     "Custom plug-in created and placed in the Montaro plug-ins folder (%s).\r\n\r\nThis "
     "plug-in will become available the next time you start Montaro."},
    {IDS_NAME_EMPTY, "Please enter a module name for the custom filter."},
    {IDS_NAME_NOT_A_FILE,
     "The module name cannot be used as a file name: it must not hold / \\ : * ? \" < > | or a "
     "control character, be \".\" or \"..\", or end in a dot or a blank.  Please choose a "
     "different module name."},
    {IDS_NAME_DEVICE,
     "The module name you have chosen is the name of a device (such as CON, NUL, COM1 or LPT1).  "
     "Please choose a different module name."},
    {IDS_LONG_FORMULA,
     "A formula holds at most 1023 characters: the text that did not fit was refused, and the "
     "formula is as it was."},
    {IDS_LONG_FORMULA_FILE,
     "The settings file holds a formula of more than 1023 characters, which no formula can hold."
     "  Nothing was loaded."},
};

}  // namespace

std::span<const ModuleResource> moduleDataResources() {
    return tables().list;
}

// Ids without text have no entry, so a string has to be looked up by its id and not by its
// distance from the first one.
std::span<const ModuleString> moduleStrings() {
    return kStrings;
}

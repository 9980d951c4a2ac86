// The dialog templates 101, 102 and 104 as the module carries them, control by control.
#pragma once

#include <cstdint>
#include <vector>

// Checks the template's frame, caption, size and font and every control: id, class, style,
// text and position.
void checkDialogTemplate(int templateId, const std::vector<uint8_t>& bytes);

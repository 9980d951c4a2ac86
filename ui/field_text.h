// A text field of the parameter block shown in a control: at most all but the last byte of the
// field, also when the field holds no NUL.
#pragma once

#include <cstddef>
#include <cstring>

#include "ui/dialog_port.h"

template <size_t N>
void setFieldText(DialogPort& port, int id, const char (&field)[N]) {
    char text[N];
    const size_t n = strnlen(field, N - 1);
    std::memcpy(text, field, n);
    text[n] = 0;
    port.setText(id, text);
}

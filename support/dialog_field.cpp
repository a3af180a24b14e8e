#include "support/dialog_field.h"

#include <algorithm>
#include <cstdio>

namespace support {

std::optional<std::uint32_t> NumberField::number() const {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') {
        ++i;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
        if (value > 0xFFFF) {
            return std::nullopt;
        }
        ++digits;
        ++i;
    }
    while (i < n && text[i] == ' ') {
        ++i;
    }
    if (digits == 0 || i != n) {
        return std::nullopt;
    }
    return value;
}

void NumberField::set(std::uint32_t value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*u", width, value);
    text = buffer;
}

void NumberField::step(bool up) {
    std::uint32_t value = numberOrZero();
    if (up) {
        value = value >= maximum ? maximum : value + 1;
    } else {
        value = value <= minimum ? minimum : value - 1;
    }
    set(std::clamp(value, minimum, maximum));
}

} // namespace support

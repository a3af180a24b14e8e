#pragma once
// A number field of a dialog model: the text the user sees and types, the
// control ids of the field and of its spin buttons, and the range the spin
// steps within. The Qt view binds the text to an edit control whose object name
// is the id.

#include <cstdint>
#include <optional>
#include <string>

namespace support {

// What an entry dialog's OK did: closed it with a result, kept it open after
// showing message 14 on the wrong field, or met a page failure (reported).
enum class DialogCheck { Accepted, Rejected, Failed };

struct NumberField {
    int id = 0;     // the edit control
    int spinId = 0; // its spin buttons (0: none)
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::string text;

    // The number the text holds: decimal digits with optional surrounding
    // blanks, at most 65535 (a 16-bit field). nullopt when it holds none.
    std::optional<std::uint32_t> number() const;
    // The number, or 0 when the text holds none.
    std::uint32_t numberOrZero() const { return number().value_or(0); }
    // Writes `value` in decimal, with leading zeros to `width` digits.
    void set(std::uint32_t value, int width = 0);
    // One step of the spin: up or down by 1, held within minimum..maximum.
    void step(bool up);
};

} // namespace support

#pragma once
// The one-item DrawLists of the marks the layout code inserts: a music
// character (item 1), a key signature (item 7) and a patch-change mark (item
// 16), written little-endian as the symbol pages hold them.

#include "platform/le_bytes.h"

#include <array>
#include <cstdint>

namespace notation {

inline constexpr std::uint16_t kGlyphItemCommand = 1;
inline constexpr std::uint16_t kKeySignatureItemCommand = 7;
inline constexpr std::uint16_t kPatchItemCommand = 16;

// Item 1: dx, dy, the character.
inline std::array<std::uint8_t, 8> GlyphItemBytes(int dx, int dy, int glyph) {
    std::array<std::uint8_t, 8> out{};
    platform::StoreLE16(&out[0], kGlyphItemCommand);
    platform::StoreLE16(&out[2], static_cast<std::uint16_t>(dx));
    platform::StoreLE16(&out[4], static_cast<std::uint16_t>(dy));
    platform::StoreLE16(&out[6], static_cast<std::uint16_t>(glyph));
    return out;
}

// Item 7: dx, the key code in the low byte and the clef character in the high.
inline std::uint16_t KeyWord(std::uint8_t keyCode, std::uint8_t clefGlyph) {
    return static_cast<std::uint16_t>(keyCode + 256 * clefGlyph);
}
inline std::array<std::uint8_t, 6> KeySignatureItemBytes(int dx, std::uint16_t keyWord) {
    std::array<std::uint8_t, 6> out{};
    platform::StoreLE16(&out[0], kKeySignatureItemCommand);
    platform::StoreLE16(&out[2], static_cast<std::uint16_t>(dx));
    platform::StoreLE16(&out[4], keyWord);
    return out;
}

// Item 16: dx, dy, then the four characters of the patch mark.
inline std::array<std::uint8_t, 10> PatchItemBytes(int dx, int dy,
                                                   const std::array<std::uint8_t, 4>& text) {
    std::array<std::uint8_t, 10> out{};
    platform::StoreLE16(&out[0], kPatchItemCommand);
    platform::StoreLE16(&out[2], static_cast<std::uint16_t>(dx));
    platform::StoreLE16(&out[4], static_cast<std::uint16_t>(dy));
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[6 + i] = text[i];
    }
    return out;
}

} // namespace notation

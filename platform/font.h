#pragma once
// The suite's two faces, "Sonavel" (music symbols) and "SonavelTimes" (text):
// where their font files are, how music characters are addressed, and the
// character widths the notation program measures at start-up.
//
// The files are built from free fonts when the suite is built (fonts/README.md) and
// installed in share/sonavel/fonts. The music face is drawn for a 7-pixel staff step
// at a pixel size of 78: a character is placed by the top of its cell, and its
// reference line lies kMusicAscent pixels below that top (kLineMarkAscent for the
// line-mark characters 116, 117, 147 and 184). The font's ascent is exactly
// kMusicAscent at that size, so a renderer that draws at baseline = top + ascent
// places every character as the notation code expects. Draw the music face without
// hinting so that no outline moves off its pixel grid.
//
// Failures: the width readers return message number 10 ("Unable to Open File ")
// when a font file is missing or unreadable, with the platform's last file error
// saying why (2 not found, 3 folder missing, 5 access denied, ...), and 7 ("This
// Type of File Not Yet Supported.") when the file is not the suite's font. There is
// no fallback to another font: the program reports the number and ends.
//
// Threads: any thread; FreeType is used through a library instance of each call.

#include "platform/message_numbers.h"
#include "platform/win_types.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kMusicFamily = "Sonavel";
inline constexpr std::string_view kTextFamily = "SonavelTimes";
inline constexpr std::string_view kMusicFontFile = "sonavel-music.otf";
inline constexpr std::string_view kTextFontFile = "sonavel-times.otf";

// Pixel sizes (em = character cell height) of the two faces.
inline constexpr int kMusicPixelSize = 78;
inline constexpr int kTextPixelSize = 16;
// Cell top to reference line, in pixels at kMusicPixelSize.
inline constexpr int kMusicAscent = 37;
inline constexpr int kLineMarkAscent = 32;

// Music character n (0-255) is mapped at U+F000 + n, as symbol fonts are; a
// renderer draws code n as this character.
inline constexpr char32_t kMusicCodeBase = 0xF000;
constexpr char32_t MusicCodePoint(std::uint8_t code) {
    return kMusicCodeBase + code;
}

// Message numbers the width readers return.

// Integer advance widths in pixels, indexed by character code.
using GlyphWidths = std::array<std::int16_t, 256>;

struct FontWidths {
    WORD error = 0;       // 0, msg::kCannotOpenFile or msg::kUnknownFileKind
    std::string path;     // the file read, or the one that failed
    GlyphWidths widths{}; // valid when error is 0
};

// The fonts folder: $SONAVEL_FONT_DIR when set and not empty; otherwise the first
// of <the executable's prefix>/share/sonavel/fonts, the configured install folder
// and this build tree's fonts folder that holds the music font file; when none
// does, the install folder (so that the error names where the font belongs).
std::string FontDirectory();
std::string MusicFontPath(); // FontDirectory() / kMusicFontFile
std::string TextFontPath();  // FontDirectory() / kTextFontFile

// The music face's widths of characters 0-255 at kMusicPixelSize (W[] of the
// notation code). Codes the face does not map have width 0.
FontWidths MusicGlyphWidths();
// The text face's widths at kTextPixelSize; codes are Windows-1252 bytes.
FontWidths TextGlyphWidths();

// The choice FontDirectory() makes, from its inputs (for tests). `env` may be
// null; `exePrefix` is the folder above the executable's own folder ("" unknown).
std::string ChooseFontDirectory(const char* env, std::string_view exePrefix,
                                std::string_view installDir, std::string_view buildDir);

} // namespace platform

#include "platform/font.h"

#include "platform/files.h"
#include "platform/message_numbers.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <type_traits>
#include <vector>

#ifndef SONAVEL_FONT_INSTALL_DIR
#define SONAVEL_FONT_INSTALL_DIR "/usr/local/share/sonavel/fonts"
#endif
#ifndef SONAVEL_FONT_BUILD_DIR
#define SONAVEL_FONT_BUILD_DIR ""
#endif

namespace platform {

namespace fs = std::filesystem;

namespace {

// A font file is a few tens of kilobytes; anything far larger is not ours.
constexpr LONG kMaxFontFileSize = 16 * 1024 * 1024;

// Windows-1252 characters 0x80-0x9F; 0 marks the five undefined codes.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string JoinPath(std::string_view folder, std::string_view file) {
    return (fs::path(folder) / file).string();
}

bool HoldsMusicFont(std::string_view folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_regular_file(fs::path(folder) / kMusicFontFile, ec);
}

std::string ExecutablePrefix() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return self.parent_path().parent_path().string();
}

// Reads the whole file through the platform's file calls, so that the last file
// error reports a failure the way every other reader of the suite does.
WORD ReadFontFile(const std::string& path, std::vector<FT_Byte>& bytes) {
    OFSTRUCT of;
    const HFILE file = OpenFile(path.c_str(), of, OF_READ);
    if (file == HFILE_ERROR) {
        return msg::kCannotOpenFile;
    }
    const LONG size = _llseek(file, 0, FILE_END);
    if (size < 0 || _llseek(file, 0, FILE_BEGIN) != 0) {
        _lclose(file);
        return msg::kCannotOpenFile;
    }
    if (size == 0 || size > kMaxFontFileSize) {
        _lclose(file);
        return msg::kUnknownFileKind;
    }
    bytes.resize(static_cast<std::size_t>(size));
    const UINT got = _lread(file, bytes.data(), static_cast<UINT>(size));
    _lclose(file);
    if (got != static_cast<UINT>(size)) {
        if (got != static_cast<UINT>(HFILE_ERROR)) {
            SetLastFileError(dos::kReadFault);
        }
        return msg::kCannotOpenFile;
    }
    return 0;
}

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// Advance of one character in whole pixels, 0 when the face does not map it.
std::int16_t Advance(FT_Face face, char32_t codePoint) {
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return 0;
    }
    return static_cast<std::int16_t>((face->glyph->advance.x + 32) >> 6);
}

template <typename CodePointOf>
FontWidths MeasureFace(std::string path, std::string_view family, int pixelSize,
                       CodePointOf codePointOf) {
    FontWidths result;
    result.path = std::move(path);
    std::vector<FT_Byte> bytes;
    result.error = ReadFontFile(result.path, bytes);
    if (result.error != 0) {
        return result;
    }
    result.error = msg::kUnknownFileKind;
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        return result;
    }
    const LibraryPtr library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Memory_Face(library.get(), bytes.data(), static_cast<FT_Long>(bytes.size()), 0,
                           &rawFace) != 0) {
        return result;
    }
    const FacePtr face(rawFace);
    if (face->family_name == nullptr || family != face->family_name ||
        !FT_IS_SCALABLE(face.get()) ||
        FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        return result;
    }
    for (int code = 0; code < 256; ++code) {
        const char32_t codePoint = codePointOf(static_cast<std::uint8_t>(code));
        result.widths[static_cast<std::size_t>(code)] =
            codePoint == 0 ? 0 : Advance(face.get(), codePoint);
    }
    result.error = 0;
    return result;
}

} // namespace

std::string ChooseFontDirectory(const char* env, std::string_view exePrefix,
                                std::string_view installDir, std::string_view buildDir) {
    if (env != nullptr && env[0] != '\0') {
        return env;
    }
    const std::string installed =
        exePrefix.empty() ? std::string() : JoinPath(exePrefix, "share/sonavel/fonts");
    for (std::string_view folder : {std::string_view(installed), installDir, buildDir}) {
        if (HoldsMusicFont(folder)) {
            return std::string(folder);
        }
    }
    return std::string(installDir);
}

std::string FontDirectory() {
    return ChooseFontDirectory(std::getenv("SONAVEL_FONT_DIR"), ExecutablePrefix(),
                               SONAVEL_FONT_INSTALL_DIR, SONAVEL_FONT_BUILD_DIR);
}

std::string MusicFontPath() {
    return JoinPath(FontDirectory(), kMusicFontFile);
}

std::string TextFontPath() {
    return JoinPath(FontDirectory(), kTextFontFile);
}

FontWidths MusicGlyphWidths() {
    return MeasureFace(MusicFontPath(), kMusicFamily, kMusicPixelSize,
                       [](std::uint8_t code) { return MusicCodePoint(code); });
}

FontWidths TextGlyphWidths() {
    return MeasureFace(TextFontPath(), kTextFamily, kTextPixelSize, [](std::uint8_t code) {
        if (code < 0x20 || code == 0x7F) {
            return char32_t(0);
        }
        if (code >= 0x80 && code < 0xA0) {
            return char32_t(kCp1252High[code - 0x80u]);
        }
        return char32_t(code);
    });
}

} // namespace platform

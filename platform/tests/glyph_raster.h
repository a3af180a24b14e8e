#pragma once
// Renders one character of a font file with FreeType (anti-aliased, no hinting) into
// a bitmap addressed as the notation code places characters: x from the pen
// position, rows down from the top of the character cell (the font's ascent above
// the baseline). A pixel counts as ink when it is at least half covered.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::test {

// A rectangle of pixels, bounds included.
struct PixelBox {
    int left = 0;
    int right = -1;
    int top = 0;
    int bottom = -1;

    bool empty() const { return right < left || bottom < top; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    double centreRow() const { return (top + bottom + 1) / 2.0; }
    double centreColumn() const { return (left + right + 1) / 2.0; }
};

// A connected region of ink or of enclosed background.
struct Region {
    PixelBox box;
    int pixels = 0;
    double row = 0; // centroid, pixel centres at +0.5
    double column = 0;
};

class InkMap {
public:
    bool at(int x, int row) const;
    PixelBox box() const { return box_; }
    // Ink in the given rectangle.
    bool anyIn(int left, int right, int top, int bottom) const;
    // 8-connected ink regions, largest first.
    std::vector<Region> inkRegions() const;
    // Background regions not connected to the border of the raster (holes).
    std::vector<Region> holes() const;

private:
    friend class GlyphRaster;
    std::vector<Region> regions(bool ink, bool enclosedOnly) const;

    static constexpr int kLeft = -32; // raster x of column 0
    static constexpr int kTop = -32;  // raster row of column 0
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 160;
    std::vector<std::uint8_t> ink_ = std::vector<std::uint8_t>(kWidth * kHeight, 0);
    PixelBox box_;
};

class GlyphRaster {
public:
    // Opens `path` at `pixelSize`; ok() is false when FreeType cannot.
    GlyphRaster(const std::string& path, int pixelSize);
    ~GlyphRaster();
    GlyphRaster(const GlyphRaster&) = delete;
    GlyphRaster& operator=(const GlyphRaster&) = delete;

    bool ok() const;
    std::string familyName() const;
    // Cell top to baseline and baseline to cell bottom, whole pixels.
    int ascent() const;
    int descent() const;
    bool maps(char32_t codePoint) const;
    InkMap render(char32_t codePoint) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::test

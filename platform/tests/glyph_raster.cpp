/*
 * Loads a font file through FreeType and turns single characters into fixed 160×160 one-bit
 * rasters (InkMap) for tests to inspect. GlyphRaster owns the FreeType library and face through
 * Impl. render() thresholds the anti-aliased bitmap into an InkMap, placing each pixel by the pen
 * position and the rounded ascent, and records the ink's bounding box. InkMap then answers point
 * and rectangle queries. It also finds connected ink shapes and enclosed background holes with a
 * stack-based flood fill. Raster coordinates run from -32 to 127 on both axes, and anything
 * outside that range is treated as background.
 */
#include "platform/tests/glyph_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <utility>

namespace platform::test {

bool InkMap::at(int x, int row) const {
    // Shifts raster coordinates to storage indices, for example at(0, 0) gives cx = cy = 32 and
    // index 32 * 160 + 32 = 5152.
    const int cx = x - kLeft;
    const int cy = row - kTop;
    // Points outside the stored area read as no ink rather than failing, so callers may probe
    // freely around a glyph.
    if (cx < 0 || cy < 0 || cx >= kWidth || cy >= kHeight) {
        return false;
    }
    return ink_[static_cast<std::size_t>(cy * kWidth + cx)] != 0;
}

// Both bounds are inclusive, and it stops at the first inked pixel. An empty range (left > right
// or top > bottom) returns false.
bool InkMap::anyIn(int left, int right, int top, int bottom) const {
    for (int row = top; row <= bottom; ++row) {
        for (int x = left; x <= right; ++x) {
            if (at(x, row)) {
                return true;
            }
        }
    }
    return false;
}

std::vector<Region> InkMap::inkRegions() const {
    return regions(true, false);
}

std::vector<Region> InkMap::holes() const {
    return regions(false, true);
}

// One flood fill per unlabelled pixel of the wanted kind. label marks visited pixels so each pixel
// joins exactly one region, and stack replaces recursion so large areas cannot overflow the call
// stack.
std::vector<Region> InkMap::regions(bool ink, bool enclosedOnly) const {
    std::vector<int> label(ink_.size(), -1);
    std::vector<Region> found;
    std::vector<std::pair<int, int>> stack;
    // Ink joins diagonally; background only through its sides, so that a
    // diagonal gap in an outline does not open a hole.
    const int reach = ink ? 1 : 0;
    for (int start = 0; start < kWidth * kHeight; ++start) {
        if ((ink_[static_cast<std::size_t>(start)] != 0) != ink ||
            label[static_cast<std::size_t>(start)] >= 0) {
            continue;
        }
        Region region;
        // Starts with an inverted box so the first pixel's min/max sets all four bounds.
        region.box = {kWidth, -1, kHeight, -1};
        bool touchesBorder = false;
        double sumX = 0;
        double sumY = 0;
        stack.emplace_back(start % kWidth, start / kWidth);
        label[static_cast<std::size_t>(start)] = static_cast<int>(found.size());
        while (!stack.empty()) {
            const auto [cx, cy] = stack.back();
            stack.pop_back();
            ++region.pixels;
            // Adds 0.5 so the centroid is measured at pixel centres. A lone pixel at cx = 32 gives
            // column 32.5 + kLeft = 0.5.
            sumX += cx + 0.5;
            sumY += cy + 0.5;
            region.box.left = std::min(region.box.left, cx);
            region.box.right = std::max(region.box.right, cx);
            region.box.top = std::min(region.box.top, cy);
            region.box.bottom = std::max(region.box.bottom, cy);
            // Any pixel on the outer edge of the stored area means the region reaches outside it,
            // so it is not an enclosed hole.
            touchesBorder =
                touchesBorder || cx == 0 || cy == 0 || cx == kWidth - 1 || cy == kHeight - 1;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // When reach is 0 the four diagonal steps are skipped, which leaves only side
                    // neighbours.
                    if ((dx == 0 && dy == 0) || (reach == 0 && dx != 0 && dy != 0)) {
                        continue;
                    }
                    const int nx = cx + dx;
                    const int ny = cy + dy;
                    if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) {
                        continue;
                    }
                    const auto index = static_cast<std::size_t>(ny * kWidth + nx);
                    // Labels a neighbour when it is pushed, not when it is popped, so no pixel is
                    // stacked twice.
                    if ((ink_[index] != 0) == ink && label[index] < 0) {
                        label[index] = static_cast<int>(found.size());
                        stack.emplace_back(nx, ny);
                    }
                }
            }
        }
        // Converts the centroid and box from storage indices back to raster coordinates only after
        // the fill, because the fill works in storage indices.
        region.column = sumX / region.pixels + kLeft;
        region.row = sumY / region.pixels + kTop;
        region.box.left += kLeft;
        region.box.right += kLeft;
        region.box.top += kTop;
        region.box.bottom += kTop;
        found.push_back(region);
        if (enclosedOnly && touchesBorder) {
            found.back().pixels = -1; // marked for removal, keeps the labels dense
        }
    }
    // Drops the border-touching regions only after every fill is done, because removing them
    // earlier would shift the indices already written into label.
    std::erase_if(found, [](const Region& r) { return r.pixels < 0; });
    // std::sort is not stable, so regions of equal size come back in no fixed order.
    std::sort(found.begin(), found.end(),
              [](const Region& a, const Region& b) { return a.pixels > b.pixels; });
    return found;
}

struct GlyphRaster::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Frees the face before the library that created it. Either pointer may be null after a failed
    // constructor.
    ~Impl() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

GlyphRaster::GlyphRaster(const std::string& path, int pixelSize) : impl_(std::make_unique<Impl>()) {
    // Stops at the first failing step. On failure the face is released so ok() reports false,
    // while the library stays for ~Impl to free. A width of 0 tells FreeType to use the height for
    // both dimensions.
    if (FT_Init_FreeType(&impl_->library) != 0 ||
        FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0 ||
        FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        if (impl_->face != nullptr) {
            FT_Done_Face(impl_->face);
            impl_->face = nullptr;
        }
    }
}

GlyphRaster::~GlyphRaster() = default;

bool GlyphRaster::ok() const {
    return impl_->face != nullptr;
}

std::string GlyphRaster::familyName() const {
    return ok() && impl_->face->family_name != nullptr ? impl_->face->family_name : "";
}

int GlyphRaster::ascent() const {
    // Metrics are 26.6 fixed point; adding 32 before shifting rounds to the nearest pixel, e.g.
    // 1000 (15.625 px) gives 1032 >> 6 = 16.
    return ok() ? static_cast<int>((impl_->face->size->metrics.ascender + 32) >> 6) : 0;
}

int GlyphRaster::descent() const {
    // The descender is negative in FreeType, so it is negated to give a positive distance.
    return ok() ? static_cast<int>((-impl_->face->size->metrics.descender + 32) >> 6) : 0;
}

bool GlyphRaster::maps(char32_t codePoint) const {
    // Glyph index 0 is FreeType's missing-glyph index, so a zero index means the font has no glyph
    // for the character.
    return ok() && FT_Get_Char_Index(impl_->face, codePoint) != 0;
}

InkMap GlyphRaster::render(char32_t codePoint) const {
    InkMap map;
    // Unmapped or unloadable characters return an all-background map whose box() is empty.
    if (!maps(codePoint) ||
        FT_Load_Char(impl_->face, codePoint, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) {
        return map;
    }
    const FT_GlyphSlot slot = impl_->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // bitmap_top is the bitmap's top above the baseline, so with ascent 16 and bitmap_top 12 the
    // bitmap's first row lands on cell row 4.
    const int firstRow = ascent() - slot->bitmap_top;
    bool any = false;
    // Uses far-out sentinels so the first inked pixel sets the box. The box is copied only if some
    // pixel was kept.
    PixelBox box{1 << 20, -(1 << 20), 1 << 20, -(1 << 20)};
    for (unsigned int y = 0; y < bitmap.rows; ++y) {
        for (unsigned int x = 0; x < bitmap.width; ++x) {
            const std::uint8_t level = bitmap.buffer[static_cast<long>(y) * bitmap.pitch + x];
            // Levels run 0 to 255, so 128 is the half-coverage cut.
            if (level < 128) {
                continue;
            }
            const int column = slot->bitmap_left + static_cast<int>(x);
            const int row = firstRow + static_cast<int>(y);
            const int cx = column - InkMap::kLeft;
            const int cy = row - InkMap::kTop;
            // Pixels beyond the fixed raster are dropped and do not widen the box.
            if (cx < 0 || cy < 0 || cx >= InkMap::kWidth || cy >= InkMap::kHeight) {
                continue;
            }
            map.ink_[static_cast<std::size_t>(cy * InkMap::kWidth + cx)] = 1;
            any = true;
            box.left = std::min(box.left, column);
            box.right = std::max(box.right, column);
            box.top = std::min(box.top, row);
            box.bottom = std::max(box.bottom, row);
        }
    }
    if (any) {
        map.box_ = box;
    }
    return map;
}

} // namespace platform::test

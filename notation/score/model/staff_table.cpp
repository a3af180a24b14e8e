#include "notation/score/model/staff_table.h"

#include "formats/score_layout.h"
#include "platform/le_bytes.h"

#include <algorithm>

namespace notation {

namespace {
constexpr std::size_t kTitleAt = formats::score::kStaffTitle;
constexpr std::size_t kFlagsAt = formats::score::kStaffFlags;
constexpr std::size_t kPositionAt = formats::score::kStaffPosition;
constexpr std::size_t kExtraWordsAt = formats::score::kStaffExtraWords;
} // namespace

std::string StaffRecord::title() const {
    const auto* first = &header[kTitleAt];
    const auto* end = std::find(first, first + kStaffTitleSize, std::uint8_t{0});
    return std::string(first, end);
}

void StaffRecord::setTitle(std::string_view text) {
    std::uint8_t* field = &header[kTitleAt];
    std::fill(field, field + kStaffTitleSize, std::uint8_t{0});
    // One byte always stays for the terminating zero.
    const std::size_t n = std::min(text.size(), kStaffTitleSize - 1);
    std::copy_n(text.begin(), n, field);
}

std::uint16_t StaffRecord::staffFlags() const {
    return platform::LoadLE16(&header[kFlagsAt]);
}
void StaffRecord::setStaffFlags(std::uint16_t v) {
    platform::StoreLE16(&header[kFlagsAt], v);
}
std::uint16_t StaffRecord::position() const {
    return platform::LoadLE16(&header[kPositionAt]);
}
void StaffRecord::setPosition(std::uint16_t v) {
    platform::StoreLE16(&header[kPositionAt], v);
}
std::uint16_t StaffRecord::extraWord(int i) const {
    return platform::LoadLE16(&header[kExtraWordsAt + 2 * static_cast<std::size_t>(i & 1)]);
}
void StaffRecord::setExtraWord(int i, std::uint16_t v) {
    platform::StoreLE16(&header[kExtraWordsAt + 2 * static_cast<std::size_t>(i & 1)], v);
}

std::string DefaultStaffTitle(int staffNumber) {
    return "Staff " + std::to_string(staffNumber);
}

} // namespace notation

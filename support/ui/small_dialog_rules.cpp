// The small shared dialogs' rules, without windows.
#include "support/ui/small_dialog_rules.h"

#include "support/string_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace support::ui {
namespace {

// Entries are looked up by format id alone, and each entry's limits are what FaderModel clamps to.
constexpr std::array<FaderKind, 7> kFaderKinds{{
    {56, "Midi Channel = %d", 57, "Select Midi Channel", 0, 16, UM_FADERCHANNEL},
    {58, "Tempo = %d", 59, "Set Tempo", 40, 240, UM_FADERTEMPO},
    {60, "Volume = %d", 61, "Set Volume", -64, 64, UM_FADERVOLUME},
    {62, "Transpose = %d", 63, "Set Transposition", -64, 64, UM_FADERTRANSPOSE},
    {64, "Midi Channel = %d", 65, "Change Midi Channel of Notes", 1, 16, 0},
    {66, "Volume = %d", 67, "Change Volume of Notes", -64, 64, 0},
    {68, "Transpose = %d", 69, "Transpose Notes", -64, 64, 0},
}};

constexpr int kMapperNameId = 103;

// The library's globals: the use count and whether the name block is held.
int g_uses = 0;
bool g_nameBlock = true; // allocated and locked at library start

} // namespace

// A linear search over the seven kinds; an unknown id gives nullptr.
const FaderKind* FindFaderKind(int formatId) {
    for (const FaderKind& k : kFaderKinds) {
        if (k.formatId == formatId) {
            return &k;
        }
    }
    return nullptr;
}

// The starting value is clamped too: a kind limited to 40..240 that is given 300 starts at 240.
FaderModel::FaderModel(const FaderKind& kind, int initial)
    : kind_(&kind), value_(std::clamp(initial, kind.minimum, kind.maximum)) {}

// The answer says whether the held value changed. Positions are clamped first, so pushing past an
// end that is already reached gives false.
bool FaderModel::Set(int position) {
    const int held = std::clamp(position, kind_->minimum, kind_->maximum);
    if (held == value_) {
        return false;
    }
    value_ = held;
    return true;
}

std::string FaderModel::text() const {
    // The formats hold exactly one %d; build the text without handing a
    // table string to printf as a format.
    const std::string_view format = kind_->format;
    // Without %d, find gives npos, substr takes the whole format, and the value is appended at its
    // end.
    const std::size_t at = format.find("%d");
    std::string out(format.substr(0, at));
    out += std::to_string(value_);
    if (at != std::string_view::npos) {
        out += format.substr(at + 2);
    }
    return out;
}

std::string MeterPercentText(std::uint32_t done, std::uint32_t total) {
    // The sum is widened to 64 bits so done * 100 cannot overflow. For example, 1 of 3 gives 33,
    // shown as " 33 %" through the width-3 field, and a total of 0 gives 0.
    const unsigned long percent =
        total == 0 ? 0ul
                   : static_cast<unsigned long>(std::uint64_t{done} * 100u / std::uint64_t{total});
    char text[24];
    std::snprintf(text, sizeof text, "%3lu %%", percent);
    return text;
}

int MeterFillWidth(std::uint32_t done, std::uint32_t total, int width) {
    if (total == 0 || width <= 0) {
        return 0;
    }
    // A done count past the total fills the whole bar; 1 of 3 over 200 pixels fills 66.
    const std::uint64_t part = std::min<std::uint64_t>(done, total);
    return static_cast<int>(part * static_cast<std::uint64_t>(width) / total);
}

SyncButtons SyncButtonsShown(platform::DWORD capabilities) {
    // The two flags come from bits 0x04 and 0x08 of the capabilities, in that order.
    return {(capabilities & 0x04u) != 0, (capabilities & 0x08u) != 0};
}

int SyncCheckedButton(std::uint8_t current) {
    switch (current) {
    case kClockExternal:
        return kSyncExternalId;
    case kClockTape:
        return kSyncTapeId;
    // Any other clock value, unknown ones included, checks the internal button.
    default:
        return kSyncInternalId;
    }
}

std::uint8_t SyncChoice(bool tapeChecked, bool externalChecked) {
    // Tape wins when both boxes are checked.
    if (tapeChecked) {
        return kClockTape;
    }
    return externalChecked ? kClockExternal : kClockInternal;
}

int PromptLimit(int size) {
    // The limit is never negative, and never above kPromptMaxSize - 1.
    return std::clamp(size, 1, kPromptMaxSize) - 1;
}

Point CentredPosition(const Rect& parent, int width, int height) {
    const int cx = (parent.left + parent.right) / 2;
    const int cy = (parent.top + parent.bottom) / 2;
    // The box is centred on the parent's midpoint but kept off the top and left edges. A parent
    // spanning 0 to 800 across and 0 to 600 down, with a 300 by 200 box, gives (250, 200).
    return {std::max(0, cx - width / 2), std::max(0, cy - height / 2)};
}

int USE_K3DLL() {
    // The first use after the last one went loads the library afresh, which
    // sets its name block up again.
    if (g_uses == 0) {
        g_nameBlock = true;
    }
    // The count is returned after this use, so the first caller sees 1.
    return ++g_uses;
}

int UNUSE_K3DLL() {
    // An extra release at zero is ignored, so the count never drops below 0.
    if (g_uses == 0) {
        return 0;
    }
    if (--g_uses == 0) {
        // After the last release, MapperNameBlock gives an empty view until the next USE_K3DLL.
        g_nameBlock = false;
    }
    return g_uses;
}

int K3DllUseCount() {
    return g_uses;
}

std::string_view MapperNameBlock() {
    return g_nameBlock ? LoadK3String(kMapperNameId) : std::string_view{};
}

void ResetK3DllForTests() {
    // This returns to the state at library start: no uses, and the name block held.
    g_uses = 0;
    g_nameBlock = true;
}

} // namespace support::ui

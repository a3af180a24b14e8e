#pragma once
// What the small shared dialogs decide, kept apart from their windows so it can
// be tested and reused without a display: the fader kinds and the fader's
// moves, the meter's percentage and bar, the sync choice, the prompt's length
// limit, the centring rule, and the library's use count with the mapper-name
// block it guards. Plain C++; the Qt windows in this folder only show it.
//
// Threads: the program thread only.

#include "platform/win_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support::ui {

// ---- Fader (template 1) ----------------------------------------------------------

inline constexpr int kFaderTemplate = 1;
inline constexpr int kFaderScrollId = 101;
inline constexpr int kFaderValueId = 102;
inline constexpr int kFaderFormatId = 103; // hidden: the format id as text
inline constexpr int kFaderPageStep = 12;
// What the dialog ends with on Cancel; FADERBOX turns it into the initial value.
inline constexpr int kFaderCancelled = 30000;

// Messages to the owner for each kind that reports its moves.
inline constexpr platform::UINT UM_FADERTEMPO = 0x41B;
inline constexpr platform::UINT UM_FADERCHANNEL = 0x41C;
inline constexpr platform::UINT UM_FADERVOLUME = 0x41D;
inline constexpr platform::UINT UM_FADERTRANSPOSE = 0x41E;
// The shared dialogs' Help button sends this to the owner.
inline constexpr platform::UINT UM_DIALOGHELP = 0x429;

struct FaderKind {
    int formatId;            // the even ids 56-68
    std::string_view format; // "Tempo = %d", ...
    int captionId;
    std::string_view caption;
    int minimum;
    int maximum;
    platform::UINT message; // 0: the kind reports no moves
};

// The kind of format id `formatId`; nullptr for an id outside the table.
const FaderKind* FindFaderKind(int formatId);

// The fader's state: the position held within the kind's range, and the text
// the value line shows.
class FaderModel {
public:
    // `kind` must come from FindFaderKind. The initial value is held within
    // the range.
    FaderModel(const FaderKind& kind, int initial);

    const FaderKind& kind() const { return *kind_; }
    int value() const { return value_; }
    // The value formatted with the kind's format ("Tempo = 100").
    std::string text() const;

    // Scroll actions: each returns true when the position changed.
    bool Line(bool right) { return Set(value_ + (right ? 1 : -1)); }
    bool Page(bool right) { return Set(value_ + (right ? kFaderPageStep : -kFaderPageStep)); }
    bool Set(int position);
    bool Top() { return Set(kind_->minimum); }
    bool Bottom() { return Set(kind_->maximum); }

private:
    const FaderKind* kind_;
    int value_;
};

// FADERBOX's answer from the dialog's end value: the initial value on Cancel.
inline int FaderResult(int endValue, int initial) {
    return endValue == kFaderCancelled ? initial : endValue;
}

// ---- Progress meter (template 3) ----------------------------------------------------

inline constexpr int kMeterTemplate = 3;
inline constexpr int kMeterTitleId = 301;
inline constexpr int kMeterPercentId = 302;
inline constexpr int kMeterBarId = 303;
// The protocol between the meter and its owner, kept as names.
inline constexpr platform::UINT UM_METERPROGRESS = 0x418;
inline constexpr platform::UINT UM_METEREND = 0x419;
inline constexpr platform::UINT UM_METERSTART = 0x41A;

// The percentage line: done x 100 / total with "%3lu %%" (" 75 %"). A total of
// 0 shows "  0 %" (nothing to measure yet) instead of dividing by zero.
std::string MeterPercentText(std::uint32_t done, std::uint32_t total);
// How many of `width` pixels the bar fills: done / total of it, at most all.
int MeterFillWidth(std::uint32_t done, std::uint32_t total, int width);

// ---- Sync setting (template 6) --------------------------------------------------------

inline constexpr int kSyncTemplate = 6;
inline constexpr int kSyncInternalId = 601;
inline constexpr int kSyncExternalId = 602;
inline constexpr int kSyncTapeId = 603;
inline constexpr std::uint8_t kClockInternal = 0x80;
inline constexpr std::uint8_t kClockTape = 0x81;
inline constexpr std::uint8_t kClockExternal = 0x82;

struct SyncButtons {
    bool external; // shown only with capability bit 0x04
    bool tape;     // shown only with capability bit 0x08
};
SyncButtons SyncButtonsShown(platform::DWORD capabilities);
// The button checked when the dialog opens for `current` (601, 602 or 603).
int SyncCheckedButton(std::uint8_t current);
// OK: Tape if checked, else External if checked, else Internal.
std::uint8_t SyncChoice(bool tapeChecked, bool externalChecked);
// SETSYNC's answer: the chosen source, or on Cancel (no choice) the current one
// in the low byte.
inline std::uint8_t SyncResult(std::optional<std::uint8_t> chosen, std::uint8_t current) {
    return chosen.value_or(current);
}

// ---- Prompt (template 8) ----------------------------------------------------------------

inline constexpr int kPromptTemplate = 8;
inline constexpr int kPromptTextId = 801;
inline constexpr int kPromptEditId = 802;
inline constexpr int kPromptMaxSize = 90; // the buffer size callers may pass
// How many characters the edit field takes for a buffer of `size` bytes: size - 1,
// with size held within 1..90.
int PromptLimit(int size);

// ---- About box (template 4) and the shared captions ----------------------------------

inline constexpr int kAboutTemplate = 4;
inline constexpr std::string_view kSharedCaption = "Sonavel Plus 3.0";

// ---- Centring ---------------------------------------------------------------------------

struct Rect {
    int left, top, right, bottom;
};
struct Point {
    int x, y;
};
// CENTERWINDOW's rule: the parent's window rectangle's centre minus half the
// window's size, each coordinate at least 0.
Point CentredPosition(const Rect& parent, int width, int height);

// ---- Use count ---------------------------------------------------------------------------

// USE_K3DLL adds a use; UNUSE_K3DLL takes one away and, at 0, frees the mapper
// name block (after which EDITMIDIMAPPER answers 1). An UNUSE without a USE
// changes nothing. Both return the count after the call.
int USE_K3DLL();
int UNUSE_K3DLL();
int K3DllUseCount();
// The "Midi Mapper" name block: set up at library start, gone after the last
// UNUSE_K3DLL. Empty when gone.
std::string_view MapperNameBlock();
// Tests: back to the state at library start.
void ResetK3DllForTests();

} // namespace support::ui

#pragma once
// The time entry dialog (dialog 200, "Enter A Time Value") used by Goto, the
// markers and the editing dialogs, as a headless model: three number fields
// filled from FormatTime of the initial time, their spins, and the result.

#include "platform/win_types.h"
#include "support/dialog_field.h"
#include "sequencer/model/song.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sequencer {

using support::DialogCheck;
using support::NumberField;

inline constexpr int kAskTimeDialogId = 200;
inline constexpr std::string_view kAskTimeCaption = "Enter A Time Value";
inline constexpr int kAskTimeHelpContext = 10400;
// Title strings: 585 for Goto, 580-584 for markers 1-5 (579 + marker number).
inline constexpr int kGotoTitleString = 585;
inline constexpr int kMarkerTitleString = 579;
// The text of title string 580..585 ("" for any other id).
std::string_view AskTimeTitle(int stringId);

class AskTimeDialog {
public:
    static constexpr int kMeasureId = 202;
    static constexpr int kMeasureSpin = 203;
    static constexpr int kBeatId = 204;
    static constexpr int kBeatSpin = 205;
    static constexpr int kTickId = 206;
    static constexpr int kTickSpin = 207;
    static constexpr int kHelpId = 8;

    AskTimeDialog(Song& song, std::uint32_t initialTime, int titleStringId);

    // Fills the fields from FormatTime(initial time): measure in 4 digits, beat
    // and tick in 3, with leading zeros. False on a page failure.
    bool Open();
    // A spin button (203, 205 or 207) stepped up or down.
    void Spin(int spinId, bool up);
    // OK: ParseTime of the three numbers (a field without a number counts as
    // 0). False on a page failure.
    bool Ok(std::uint32_t& time);
    std::uint32_t initialTime() const { return initialTime_; }

    std::string title;
    NumberField measure{kMeasureId, kMeasureSpin, 1, 9999, {}};
    NumberField beat{kBeatId, kBeatSpin, 1, 999, {}};
    NumberField tick{kTickId, kTickSpin, 0, 479, {}};

private:
    Song& song_;
    std::uint32_t initialTime_;
};

// AskTime: runs the dialog through `show` (the view; true = OK) and returns the
// entered time, or the initial time when cancelled. A page failure is reported
// to `window` with the store's code and also gives the initial time.
std::uint32_t AskTime(Song& song, std::uint32_t initialTime, int titleStringId,
                      platform::HWND window, const std::function<bool(AskTimeDialog&)>& show);

} // namespace sequencer

#pragma once
// The settings dialogs of the Edit commands as headless models: Quantize
// (dialog 600), Length (dialog 700) and Paste (dialog 299, "Enter A Time to
// Paste To"). Each starts from the kept EditSettings and writes them back on
// OK; none of them checks its fields (they are taken as typed, a field without
// a number counting as 0).

#include "platform/win_types.h"
#include "sequencer/edit/edit_range.h"
#include "sequencer/edit/range_dialog.h"
#include "sequencer/model/song.h"
#include "support/dialog_field.h"
#include "support/dialog_port.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sequencer {

// Grids of radio buttons 601-606: whole to thirty-second note.
inline constexpr std::array<std::uint32_t, 6> kQuantizeGrids{480, 240, 120, 60, 30, 15};

class QuantizeDialog final : public support::DialogModel {
public:
    static constexpr int kDialogId = 600;
    static constexpr int kWholeId = 601; // 601-606
    static constexpr int kTripletId = 607;
    static constexpr int kEndingsId = 608;
    static constexpr int kWindowId = 610;
    static constexpr int kWindowTextId = 611;

    explicit QuantizeDialog(EditSettings& settings);
    int templateId() const override { return kDialogId; }
    // Selects the radio button of the stored grid: the triplet factor undone,
    // the smallest resolution at or above it counting up from 15.
    void Open();
    // grid = the checked button's; with Triplet grid / 3 * 2.
    support::DialogCheck ok() override;

    int checkedRadio = 603; // 601-606
    bool triplet = false;
    bool endings = false;
    ScrollField window{kWindowId, 0, 120, 0};
    static constexpr int kWindowPageStep = 10;
    void WindowPage(bool up) {
        window.Set(window.position + (up ? kWindowPageStep : -kWindowPageStep));
    }
    std::string windowText() const { return std::to_string(window.position); }

private:
    EditSettings& settings_;
};

class LengthDialog final : public support::DialogModel {
public:
    static constexpr int kDialogId = 700;
    static constexpr int kPercentageId = 701;
    static constexpr int kTicksId = 702;
    static constexpr int kValueId = 703;

    explicit LengthDialog(EditSettings& settings);
    int templateId() const override { return kDialogId; }
    void Open();
    // Spin: by 1 within 0-9998.
    void Spin(bool up);
    // Stores the mode and the value: by percentage an unsigned number, by
    // ticks a signed one (an optional '-' or '+' before the digits), each held
    // within 32 bits.
    support::DialogCheck ok() override;

    bool byTicks = false;
    std::string value; // control 703
    static constexpr std::int32_t kSpinMin = 0;
    static constexpr std::int32_t kSpinMax = 9998;

private:
    EditSettings& settings_;
};

class PasteDialog final : public support::DialogModel {
public:
    static constexpr int kDialogId = 299;
    static constexpr std::string_view kCaption = "Enter A Time to Paste To";
    static constexpr int kMeasureId = 202;
    static constexpr int kBeatId = 204;
    static constexpr int kTickId = 206;
    static constexpr int kRepeatsId = 209;
    static constexpr int kAlignId = 211;

    PasteDialog(Song& song, EditSettings& settings, platform::HWND owner);
    int templateId() const override { return kDialogId; }
    // Time fields from the last paste time (FormatTime), the repeat count and
    // the alignment switch. False on a page failure (reported).
    bool Open();
    void Spin(int fieldId, bool up);
    // The time through ParseTime becomes the last paste time; repeats and
    // alignment as typed. A page failure is reported (Failed).
    support::DialogCheck ok() override;

    support::NumberField measure{kMeasureId, 203, 1, 65535, {}};
    support::NumberField beat{kBeatId, 205, 1, 4, {}};
    support::NumberField tick{kTickId, 207, 0, 119, {}};
    support::NumberField repeats{kRepeatsId, 210, 1, 9999, {}};
    bool align = false;

private:
    Song& song_;
    EditSettings& settings_;
    platform::HWND owner_;
};

} // namespace sequencer

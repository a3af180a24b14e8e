#pragma once
// The Time Signature Map dialog (dialog 900 titled "Time Signature Map") and its
// entry dialog (dialog 1100, "Enter A Measure And Time Signature") as headless
// models. Every change rebuilds the meter map and the list and selects the
// changed measure's line. A page failure is reported to the owner window with
// the store's code, and the dialog closes (closed() turns true).

#include "platform/win_types.h"
#include "support/dialog_field.h"
#include "sequencer/model/map_list_dialog.h"
#include "sequencer/model/song.h"

#include <string_view>

namespace sequencer {

using support::DialogCheck;
using support::NumberField;

class MeterEntryDialog {
public:
    static constexpr int kDialogId = 1100;
    static constexpr std::string_view kCaption = "Enter A Measure And Time Signature";
    static constexpr int kMeasureId = 1102;
    static constexpr int kBeatsId = 1105;
    static constexpr int kBeatSizeId = 1108;

    explicit MeterEntryDialog(platform::HWND window) : window_(window) {}

    // Measure (firstMeasure + 1), beats per measure and beat size of `initial`.
    void Open(const MeterEntry& initial);
    // A spin stepped up or down: measure and beats by 1, the beat size doubled
    // or halved within 1..32.
    void Spin(int spinId, bool up);
    // OK, with a field that holds no number counting as 0: a measure of 0 shows
    // message 14 with 65000 and 1 (focus on the measure); a beat size other
    // than 1, 2, 4, 8, 16, 32 shows it with 32 and 1 (focus on the beat size);
    // beats per measure outside 1..255, which the map entry cannot hold, show
    // it with 1 and 255 (focus on the beats). Otherwise result() is the entry
    // at measure - 1.
    DialogCheck Ok();
    const MeterEntry& result() const { return result_; }

    NumberField measure{kMeasureId, 1103, 1, 9999, {}};
    NumberField beats{kBeatsId, 1106, 1, 999, {}};
    NumberField beatSize{kBeatSizeId, 1109, 1, 32, {}};
    int focus = kMeasureId;

private:
    platform::HWND window_;
    MeterEntry result_{};
};

class MeterMapDialog : public MapListDialog {
public:
    static constexpr int kDialogId = 900;
    static constexpr int kCaptionString = 683;
    static constexpr std::string_view kCaption = "Time Signature Map";
    static constexpr int kListId = 901;
    static constexpr int kAddId = 902;
    static constexpr int kEditId = 903;
    static constexpr int kDeleteId = 904;

    MeterMapDialog(Song& song, platform::HWND window) : MapListDialog(song, window) {}

    // Builds the list and selects the first line. False (reported) when the
    // map cannot be read. lines() holds one line per entry: "%5d\t\t%d\t%d"
    // with measure, beats and beat size.
    bool Open();

    // Fills `entry` with the selected entry's values (Add and Edit).
    bool PrepareEntry(MeterEntryDialog& entry);
    // Inserts the entered entry (InsertMeter; measure 1 sets the first entry).
    bool Add(const MeterEntry& entered);
    // First entry: its beats and beat size are set, and an entered measure
    // other than 1 also inserts the entered entry there. Any other entry is
    // deleted and the entered one inserted.
    bool Edit(const MeterEntry& entered);
    // Deletes the selected entry unless it is the first, and selects the line
    // before it.
    bool Delete();
    // OK or Cancel: marks the current meter entry out of date. The view then
    // redraws the position text, the marker buttons and the position display.
    void Close();

private:
    bool Rebuild(int select);
};

} // namespace sequencer

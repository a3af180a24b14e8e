#pragma once
// The Tempo Map dialog (dialog 900) and its entry dialog (dialog 1000, "Enter A
// Time and Tempo") as headless models. The map dialog lists one line per tempo
// entry; Add, Edit and Delete change the map and rebuild the list. A page
// failure is reported to the owner window with the store's code, and the
// dialog closes (closed() turns true).
//
// The view opens the entry dialog itself: PrepareEntry fills it from the
// selected entry, the view runs it until Ok() accepts or the user cancels, and
// then calls Add or Edit with its result.

#include "platform/win_types.h"
#include "support/dialog_field.h"
#include "sequencer/model/map_list_dialog.h"
#include "sequencer/model/song.h"

#include <string_view>

namespace sequencer {

using support::DialogCheck;
using support::NumberField;

inline constexpr int kTempoMin = 40;
inline constexpr int kTempoMax = 240;

class TempoEntryDialog {
public:
    static constexpr int kDialogId = 1000;
    static constexpr std::string_view kCaption = "Enter A Time and Tempo";
    static constexpr int kMeasureId = 1002;
    static constexpr int kBeatId = 1004;
    static constexpr int kTickId = 1006;
    static constexpr int kTempoId = 1008;

    TempoEntryDialog(Song& song, platform::HWND window) : song_(song), window_(window) {}

    // Measure, beat and tick from FormatTime(entry time), and the tempo. False
    // on a page failure (not reported here).
    bool Open(const TempoEntry& initial);
    // A spin button (1003, 1005, 1007, 1009) stepped up or down.
    void Spin(int spinId, bool up);
    // OK: a tempo outside 40..240 or not a number shows message 14 with 40 and
    // 240, puts the focus on the tempo field and keeps the dialog open.
    // Otherwise result() is the tempo at ParseTime of the three fields. A page
    // failure is reported.
    DialogCheck Ok();
    const TempoEntry& result() const { return result_; }

    NumberField measure{kMeasureId, 1003, 1, 9999, {}};
    NumberField beat{kBeatId, 1005, 1, 999, {}};
    NumberField tick{kTickId, 1007, 0, 479, {}};
    NumberField tempo{kTempoId, 1009, kTempoMin, kTempoMax, {}};
    int focus = kMeasureId; // the control that has the focus

private:
    Song& song_;
    platform::HWND window_;
    TempoEntry result_{};
};

class TempoMapDialog : public MapListDialog {
public:
    static constexpr int kDialogId = 900;
    static constexpr std::string_view kCaption = "Tempo Map";
    static constexpr int kListId = 901;
    static constexpr int kAddId = 902;
    static constexpr int kEditId = 903;
    static constexpr int kDeleteId = 904;

    TempoMapDialog(Song& song, platform::HWND window) : MapListDialog(song, window) {}

    // Builds the list and selects the first line. False (reported) when the
    // map cannot be read. lines() holds one line per entry: FormatTime(time),
    // 20 spaces, the tempo.
    bool Open();

    // Fills `entry` with the selected entry's values (Add and Edit).
    bool PrepareEntry(TempoEntryDialog& entry);
    // Inserts the entered entry (InsertTempo; time 0 changes nothing).
    bool Add(const TempoEntry& entered);
    // First entry: only its tempo changes. Any other: the old entry is deleted
    // and the entered one inserted.
    bool Edit(const TempoEntry& entered);
    // Deletes the selected entry unless it is the first, and selects the line
    // before it.
    bool Delete();

private:
    bool Rebuild(int select);
};

} // namespace sequencer

#pragma once
// The range-and-filter dialog (dialog 500) of the Edit commands as a headless
// model: from and to times as measure, beat and tick fields, buttons that copy
// a marker into either time, the note, volume and channel scroll bars, and the
// six kind switches. OK checks the time fields (message 14), stores everything
// into the EditRange (times through ParseTime) and recomputes the filter flag.

#include "platform/win_types.h"
#include "sequencer/edit/edit_range.h"
#include "sequencer/model/song.h"
#include "support/dialog_field.h"
#include "support/dialog_port.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sequencer {

// "CCDDEFFGGAAB" then the 12 accidental characters " # #  # # # ".
inline constexpr std::string_view kNoteNameTable = "CCDDEFFGGAAB # #  # # # ";
// Letter, "#" or a space, then the octave note / 12: 60 "C 5", 61 "C#5",
// 127 "G 10".
std::string NoteName(int note);

// Titles of the range dialog: string 523 "Cut Notes" .. 529 "Change Note Midi
// Channel" ("" for any other id).
inline constexpr int kCutTitle = 523;
inline constexpr int kCopyTitle = 524;
inline constexpr int kQuantizeTitle = 525;
inline constexpr int kLengthTitle = 526;
inline constexpr int kPitchTitle = 527;
inline constexpr int kVolumeTitle = 528;
inline constexpr int kChannelTitle = 529;
std::string_view RangeDialogTitle(int stringId);

// A scroll bar: its id, its range and page step (12), and the position.
struct ScrollField {
    int id = 0;
    int minimum = 0;
    int maximum = 127;
    int position = 0;
    static constexpr int kPageStep = 12;

    // Line (1) or page (12) steps, held within the range.
    void Line(bool up) { Set(position + (up ? 1 : -1)); }
    void Page(bool up) { Set(position + (up ? kPageStep : -kPageStep)); }
    void Set(int value) {
        position = value < minimum ? minimum : value > maximum ? maximum : value;
    }
};

class RangeDialog final : public support::DialogModel {
public:
    static constexpr int kDialogId = 500;
    // From time and to time (each field's spin is addressed by the field's id).
    static constexpr int kFromMeasureId = 503;
    static constexpr int kFromBeatId = 504;
    static constexpr int kFromTickId = 505;
    static constexpr int kToMeasureId = 510;
    static constexpr int kToBeatId = 511;
    static constexpr int kToTickId = 512;
    // Marker buttons: 517-521 into the from time, 523-527 into the to time.
    static constexpr int kFromMarkerFirst = 517;
    static constexpr int kToMarkerFirst = 523;
    // Scroll bars.
    static constexpr int kHighestNoteId = 529;
    static constexpr int kLowestNoteId = 532;
    static constexpr int kHighestVolumeId = 535;
    static constexpr int kLowestVolumeId = 538;
    static constexpr int kChannelId = 541;
    // Check boxes of the six kind switches, 544-549 in the EditRange's order.
    static constexpr int kNoteOnsId = 544;

    RangeDialog(Song& song, EditRange& range, int titleStringId, platform::HWND owner);

    int templateId() const override { return kDialogId; }

    // Fills every control from the range (times through FormatTime) and the
    // marker buttons' captions. False on a page failure (reported).
    bool Open();
    // Marker button 517-521 or 523-527: that marker's time into the from or
    // to fields. False on a page failure (reported).
    bool PressMarker(int buttonId);
    // Spin buttons of the six time fields (by field id).
    void Spin(int fieldId, bool up);
    // OK: a time field without a number, or outside measure 1-9999, beat
    // 1-255 or tick 0-479, shows message 14 with that field's limits, takes
    // the focus there and keeps the dialog open. Otherwise the range gets the
    // times (ParseTime), limits and switches, and filterActive is recomputed.
    support::DialogCheck ok() override;

    std::string title;
    support::NumberField fromMeasure{kFromMeasureId, kFromMeasureId, 1, 65535, {}};
    support::NumberField fromBeat{kFromBeatId, kFromBeatId, 1, 4, {}};
    support::NumberField fromTick{kFromTickId, kFromTickId, 0, 119, {}};
    support::NumberField toMeasure{kToMeasureId, kToMeasureId, 1, 65535, {}};
    support::NumberField toBeat{kToBeatId, kToBeatId, 1, 4, {}};
    support::NumberField toTick{kToTickId, kToTickId, 0, 119, {}};
    // Captions of the marker buttons: the markers' measure numbers.
    std::array<std::string, kMarkerCount> markerCaptions;
    ScrollField highestNote{kHighestNoteId, 0, 127, 127};
    ScrollField lowestNote{kLowestNoteId, 0, 127, 0};
    ScrollField highestVolume{kHighestVolumeId, 0, 127, 127};
    ScrollField lowestVolume{kLowestVolumeId, 0, 127, 0};
    ScrollField channel{kChannelId, 0, 16, 0};
    // The six switches, in the order of ids 544-549.
    std::array<bool, 6> kinds{true, true, true, true, true, true};
    int focus = kFromMeasureId;

    // What the scroll bars' value texts show: note names, numbers, "All".
    std::string highestNoteText() const { return NoteName(highestNote.position); }
    std::string lowestNoteText() const { return NoteName(lowestNote.position); }
    std::string channelText() const;

private:
    bool SetTimeFields(std::uint32_t time, support::NumberField& measure,
                       support::NumberField& beat, support::NumberField& tick);
    bool Fail();

    Song& song_;
    EditRange& range_;
    platform::HWND owner_;
};

} // namespace sequencer

/*
 * Backs the range dialog. Open copies the EditRange into the time fields, scroll bars, switches
 * and marker captions. PressMarker and Spin change the fields while the dialog is shown. ok
 * validates the six time fields, converts them back to ticks and writes everything into the
 * EditRange. Time conversions go through the song's page store, so each path releases the current
 * page when done, and Fail releases it and reports the store error to the owner window. The range
 * is written only when ok accepts.
 */
#include "sequencer/edit/range_dialog.h"

#include "platform/message_numbers.h"
#include "sequencer/model/time_format.h"
#include "support/error_handler.h"

namespace sequencer {
namespace {

// Indexed by title string id minus kCutTitle, so the order must follow ids 523-529.
constexpr std::string_view kTitles[] = {
    "Cut Notes",    "Copy Notes",         "Quantize Notes",           "Change Note Length",
    "Change Pitch", "Change Note Volume", "Change Note Midi Channel",
};

// What a time field may hold: a measure the position display can show (the
// message's limits are 16-bit signed numbers, so 65535 could not be shown), a
// beat of the largest measure a one-byte meter can have, a tick of the longest
// beat.
struct Limits {
    std::uint32_t minimum;
    std::uint32_t maximum;
};
constexpr Limits kMeasureLimits{1, 9999};
constexpr Limits kBeatLimits{1, 255};
constexpr Limits kTickLimits{0, 479};

} // namespace

std::string NoteName(int note) {
    // Out-of-range notes are clamped to 0-127 before the table is indexed.
    if (note < 0) {
        note = 0;
    }
    if (note > 127) {
        note = 127;
    }
    std::string name;
    // The first 12 characters of the table are letters and the next 12 the matching accidentals.
    // For note 61, indexes 1 and 13 give 'C' and '#', then 61 / 12 = 5, so the result is "C#5".
    name += kNoteNameTable[note % 12];
    name += kNoteNameTable[12 + note % 12];
    name += std::to_string(note / 12);
    return name;
}

std::string_view RangeDialogTitle(int stringId) {
    // Ids outside 523-529 give an empty title.
    if (stringId < kCutTitle || stringId > kChannelTitle) {
        return {};
    }
    return kTitles[stringId - kCutTitle];
}

RangeDialog::RangeDialog(Song& song, EditRange& range, int titleStringId, platform::HWND owner)
    : title(RangeDialogTitle(titleStringId)), song_(song), range_(range), owner_(owner) {}

bool RangeDialog::Fail() {
    // Releases the current page before reporting, just as the success paths release it.
    song_.store().ReleasePage();
    support::ERROR_HANDLER(owner_, StoreError(song_), 0);
    return false;
}

bool RangeDialog::SetTimeFields(std::uint32_t time, support::NumberField& measure,
                                support::NumberField& beat, support::NumberField& tick) {
    MeasureBeatTick split;
    if (!SplitTime(song_, time, split)) {
        return false;
    }
    measure.set(split.measure, 4);
    beat.set(split.beat, 3);
    tick.set(split.tick, 3);
    return true;
}

bool RangeDialog::Open() {
    // If either time fails to split, the open stops; any fields already set keep their new values.
    if (!SetTimeFields(range_.fromTime, fromMeasure, fromBeat, fromTick) ||
        !SetTimeFields(range_.toTime, toMeasure, toBeat, toTick)) {
        return Fail();
    }
    for (int i = 0; i < kMarkerCount; ++i) {
        MeasureBeatTick split;
        if (!SplitTime(song_, song_.markers[i], split)) {
            return Fail();
        }
        // A marker button shows only the measure; the beat and tick are dropped.
        markerCaptions[i] = std::to_string(split.measure);
    }
    // The page is released only after every SplitTime call has succeeded.
    song_.store().ReleasePage();
    highestNote.Set(range_.highestNote);
    lowestNote.Set(range_.lowestNote);
    highestVolume.Set(range_.highestVolume);
    lowestVolume.Set(range_.lowestVolume);
    channel.Set(range_.channel);
    kinds = {range_.noteOns,  range_.keyPressure,     range_.controls,
             range_.programs, range_.channelPressure, range_.pitchWheel};
    focus = kFromMeasureId;
    return true;
}

bool RangeDialog::PressMarker(int buttonId) {
    bool ok = true;
    // Ids from kFromMarkerFirst up to kFromMarkerFirst + kMarkerCount - 1 fill the from time, and
    // the kToMarkerFirst block fills the to time. Any other id changes nothing but still releases
    // the page.
    if (buttonId >= kFromMarkerFirst && buttonId < kFromMarkerFirst + kMarkerCount) {
        ok = SetTimeFields(song_.markers[buttonId - kFromMarkerFirst], fromMeasure, fromBeat,
                           fromTick);
    } else if (buttonId >= kToMarkerFirst && buttonId < kToMarkerFirst + kMarkerCount) {
        ok = SetTimeFields(song_.markers[buttonId - kToMarkerFirst], toMeasure, toBeat, toTick);
    }
    if (!ok) {
        return Fail();
    }
    song_.store().ReleasePage();
    return true;
}

void RangeDialog::Spin(int fieldId, bool up) {
    // Every field with the matching id steps; ids of other controls are ignored.
    for (support::NumberField* f :
         {&fromMeasure, &fromBeat, &fromTick, &toMeasure, &toBeat, &toTick}) {
        if (f->id == fieldId) {
            f->step(up);
        }
    }
}

std::string RangeDialog::channelText() const {
    // Position 0 shows as "All" and 1-16 as the channel number, matching EditRange's channel
    // encoding.
    return channel.position == 0 ? std::string("All") : std::to_string(channel.position);
}

support::DialogCheck RangeDialog::ok() {
    struct Check {
        support::NumberField* field;
        Limits limits;
    };
    const Check checks[] = {
        {&fromMeasure, kMeasureLimits}, {&fromBeat, kBeatLimits}, {&fromTick, kTickLimits},
        {&toMeasure, kMeasureLimits},   {&toBeat, kBeatLimits},   {&toTick, kTickLimits},
    };
    for (const Check& c : checks) {
        const auto value = c.field->number();
        // A field that holds no number is rejected the same way as one out of range. Both cases
        // report that field's limits; for example, a tick of 480 reports 0 and 479.
        if (!value || *value < c.limits.minimum || *value > c.limits.maximum) {
            support::ERROR_HANDLER(owner_, msg::kOutOfRange,
                                   support::RangeParam(static_cast<int>(c.limits.minimum),
                                                       static_cast<int>(c.limits.maximum)));
            // Only the first bad field, checked from-time fields before to-time fields, is
            // reported and takes the focus.
            focus = c.field->id;
            return support::DialogCheck::Rejected;
        }
    }
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    // The loop above has already rejected every field without a number, so each number() here has
    // a value.
    if (!ParseTime(song_, *fromMeasure.number(), *fromBeat.number(), *fromTick.number(), from) ||
        !ParseTime(song_, *toMeasure.number(), *toBeat.number(), *toTick.number(), to)) {
        // A conversion failure is reported through Fail and returns Failed rather than Rejected,
        // and the range keeps its old values.
        Fail();
        return support::DialogCheck::Failed;
    }
    song_.store().ReleasePage();
    range_.fromTime = from;
    range_.toTime = to;
    range_.highestNote = static_cast<std::uint8_t>(highestNote.position);
    range_.lowestNote = static_cast<std::uint8_t>(lowestNote.position);
    range_.highestVolume = static_cast<std::uint8_t>(highestVolume.position);
    range_.lowestVolume = static_cast<std::uint8_t>(lowestVolume.position);
    range_.channel = static_cast<std::uint8_t>(channel.position);
    range_.noteOns = kinds[0];
    range_.keyPressure = kinds[1];
    range_.controls = kinds[2];
    range_.programs = kinds[3];
    range_.channelPressure = kinds[4];
    range_.pitchWheel = kinds[5];
    // This call must follow the limit assignments, since IsSelected reads filterActive to decide
    // whether note limits apply.
    range_.UpdateFilterActive();
    return support::DialogCheck::Accepted;
}

} // namespace sequencer

// The selection rules, the filter flag and the note names of the range dialog.
// This file also gives the whole edit_tests program its own $TMPDIR.

#include "platform/tests/private_tmpdir_env.h"
#include "sequencer/edit/edit_range.h"
#include "sequencer/edit/range_dialog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sequencer {
namespace {

// Song stores, record buffers and clipboard files of this process live in a
// folder of its own, removed at the end.
const auto* const kTmpDir =
    ::testing::AddGlobalTestEnvironment(new platform::test::PrivateTmpDir("edit_test"));

// Builds an event at time 0 with duration 10. Kind and channel are separate fields, as the
// selection rules read them.
EventRecord Ev(std::uint8_t kind, std::uint8_t channel, std::uint8_t d1, std::uint8_t d2) {
    return EventRecord{0, 10, kind, channel, d1, d2};
}

// A range with note limits 60-72, velocity 50-100 and channel 3.
EditRange Filtered() {
    EditRange r;
    r.lowestNote = 60;
    r.highestNote = 72;
    r.lowestVolume = 50;
    r.highestVolume = 100;
    // The range's channel counts from 1: in the rules table, events whose channel field is 2 match
    // it and those with 3 do not.
    r.channel = 3;
    r.UpdateFilterActive();
    return r;
}

// A default range has the filter off. Changing any one of the five limits switches it on, but
// turning off a kind switch does not.
TEST(EditSelectionTest, FilterIsActiveWhenAnyLimitDiffersFromItsOpenValue) {
    EditRange r;
    r.UpdateFilterActive();
    EXPECT_FALSE(r.filterActive);
    const std::vector<void (*)(EditRange&)> changes{
        [](EditRange& e) { e.highestNote = 126; }, [](EditRange& e) { e.lowestNote = 1; },
        [](EditRange& e) { e.highestVolume = 0; }, [](EditRange& e) { e.lowestVolume = 127; },
        [](EditRange& e) { e.channel = 16; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EditRange e;
        changes[i](e);
        e.UpdateFilterActive();
        EXPECT_TRUE(e.filterActive) << i;
    }
    EditRange switchesOnly;
    switchesOnly.noteOns = false;
    switchesOnly.UpdateFilterActive();
    EXPECT_FALSE(switchesOnly.filterActive) << "the kind switches are no limits";
}

// Each row gives the expected result under all four rules. Key pressure takes part in
// cut/copy/quantize and pitch but not in length/volume or channel. Controls, programs, channel
// pressure and pitch wheel take part in cut/copy/quantize and channel only. Velocity limits do not
// exclude a control whose value lies outside them. Kind 0xF0 is selected by no rule.
TEST(EditSelectionTest, RulesTable) {
    using R = EditRule;
    const EditRange open = EditRange::AllKinds();
    const EditRange filtered = Filtered();
    EditRange notesOff = open;
    notesOff.noteOns = false;
    EditRange controlsOff = open;
    controlsOff.controls = false;
    EditRange pressureOff = open;
    pressureOff.keyPressure = false;
    // The filter is not active, yet the note limits and channel still hold
    // for key pressure (they are its own rules).
    EditRange keyLimitsInactive = open;
    // The flag is cleared by hand, without UpdateFilterActive. The row using this range shows that
    // note 71 of key pressure is still refused by the 70 limit.
    keyLimitsInactive.highestNote = 70;
    keyLimitsInactive.filterActive = false;

    struct Row {
        const char* what;
        EventRecord event;
        const EditRange* range;
        bool cutCopyQuantize, lengthVolume, pitch, channel;
    };
    const std::vector<Row> rows{
        {"note, open range", Ev(0x90, 0, 40, 10), &open, true, true, true, true},
        {"note, switch off", Ev(0x90, 0, 40, 10), &notesOff, false, false, false, false},
        {"note inside the filter", Ev(0x90, 2, 60, 50), &filtered, true, true, true, true},
        {"note above the note limit", Ev(0x90, 2, 73, 60), &filtered, false, false, false, false},
        {"note below the velocity limit", Ev(0x90, 2, 64, 49), &filtered, false, false, false,
         false},
        {"note on another channel", Ev(0x90, 3, 64, 60), &filtered, false, false, false, false},
        {"key pressure", Ev(0xA0, 5, 64, 60), &open, true, false, true, false},
        {"key pressure, switch off", Ev(0xA0, 5, 64, 60), &pressureOff, false, false, false, false},
        {"key pressure on the filter's channel", Ev(0xA0, 2, 64, 10), &filtered, true, false, true,
         false},
        {"key pressure outside the note limits", Ev(0xA0, 2, 80, 60), &filtered, false, false,
         false, false},
        {"key pressure, limits with no filter", Ev(0xA0, 0, 71, 60), &keyLimitsInactive, false,
         false, false, false},
        {"control", Ev(0xB0, 0, 7, 100), &open, true, false, false, true},
        {"control, switch off", Ev(0xB0, 0, 7, 100), &controlsOff, false, false, false, false},
        {"control on the filter's channel, value outside", Ev(0xB0, 2, 7, 127), &filtered, true,
         false, false, true},
        {"control on another channel", Ev(0xB0, 0, 7, 100), &filtered, false, false, false, false},
        {"program", Ev(0xC0, 0, 5, 0), &open, true, false, false, true},
        {"channel pressure", Ev(0xD0, 0, 5, 0), &open, true, false, false, true},
        {"pitch wheel", Ev(0xE0, 0, 0, 64), &open, true, false, false, true},
        {"unknown kind", Ev(0xF0, 0, 0, 0), &open, false, false, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(IsSelected(r.event, *r.range, R::CutCopyQuantize), r.cutCopyQuantize) << r.what;
        EXPECT_EQ(IsSelected(r.event, *r.range, R::LengthVolume), r.lengthVolume) << r.what;
        EXPECT_EQ(IsSelected(r.event, *r.range, R::Pitch), r.pitch) << r.what;
        EXPECT_EQ(IsSelected(r.event, *r.range, R::ForceChannel), r.channel) << r.what;
    }
}

// The two arrays are in the same order, so entry `off` of each names the same kind. Turning off
// one switch drops only that kind under CutCopyQuantize.
TEST(EditSelectionTest, EachSwitchGovernsItsOwnKind) {
    const std::uint8_t kinds[] = {0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
    bool EditRange::*switches[] = {&EditRange::noteOns,         &EditRange::keyPressure,
                                   &EditRange::controls,        &EditRange::programs,
                                   &EditRange::channelPressure, &EditRange::pitchWheel};
    for (int off = 0; off < 6; ++off) {
        EditRange r;
        r.*switches[off] = false;
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(IsSelected(Ev(kinds[k], 0, 60, 60), r, EditRule::CutCopyQuantize), k != off)
                << "switch " << off << " kind " << k;
        }
    }
}

// The octave is note / 12, so 60 is C 5 and 127 is G 10. A natural note has a space where a sharp
// note has '#', and only sharps are used (70 is A#5).
TEST(NoteNameTest, LetterAccidentalAndOctave) {
    const std::vector<std::pair<int, std::string>> rows{
        {0, "C 0"},  {1, "C#0"},  {4, "E 0"},  {5, "F 0"},    {11, "B 0"},
        {60, "C 5"}, {61, "C#5"}, {70, "A#5"}, {127, "G 10"},
    };
    for (const auto& [note, name] : rows) {
        EXPECT_EQ(NoteName(note), name) << note;
    }
}

// 523 to 529 give the seven dialog titles. 530, one past the last, gives an empty string.
TEST(NoteNameTest, RangeDialogTitles) {
    EXPECT_EQ(RangeDialogTitle(523), "Cut Notes");
    EXPECT_EQ(RangeDialogTitle(524), "Copy Notes");
    EXPECT_EQ(RangeDialogTitle(525), "Quantize Notes");
    EXPECT_EQ(RangeDialogTitle(526), "Change Note Length");
    EXPECT_EQ(RangeDialogTitle(527), "Change Pitch");
    EXPECT_EQ(RangeDialogTitle(528), "Change Note Volume");
    EXPECT_EQ(RangeDialogTitle(529), "Change Note Midi Channel");
    EXPECT_EQ(RangeDialogTitle(530), "");
}

} // namespace
} // namespace sequencer

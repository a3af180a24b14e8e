// The Tempo Map, Time Signature Map and time entry dialogs as models: their
// fields and list lines, the checks that show message 14, and the changes they
// make to the maps.

#include "platform/globalmem.h"
#include "platform/message_numbers.h"
#include "sequencer/model/ask_time_dialog.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/meter_map_dialog.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/tempo_map_dialog.h"
#include "song_test_support.h"
#include "support/error_handler.h"
#include "support/scripted_message_port.h"

namespace sequencer::test {
namespace {

constexpr platform::HWND kWindow = 7;

class MapDialogsTest : public SongTest {
protected:
    void TearDown() override {
        platform::ClearGlobalFaults();
        SongTest::TearDown();
    }
    support::ScriptedMessagePort port;

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& box : port.shown) {
            out.push_back(box.text);
        }
        return out;
    }
};

// ---- Dialog 1000: time and tempo ----

struct TempoCheckCase {
    const char* tempo;
    DialogCheck check;
};

TEST_F(MapDialogsTest, TempoEntryAcceptsFortyToTwoHundredForty) {
    const std::vector<TempoCheckCase> cases = {
        {"39", DialogCheck::Rejected},   {"40", DialogCheck::Accepted},
        {"240", DialogCheck::Accepted},  {"241", DialogCheck::Rejected},
        {"", DialogCheck::Rejected},     {"12x", DialogCheck::Rejected},
        {" 96 ", DialogCheck::Accepted}, {"70000", DialogCheck::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempo);
        port.shown.clear();
        TempoEntryDialog entry(song, kWindow);
        ASSERT_TRUE(entry.Open(TempoEntry{100, 730}));
        entry.tempo.text = c.tempo;
        EXPECT_EQ(entry.Ok(), c.check);
        if (c.check == DialogCheck::Rejected) {
            ASSERT_EQ(port.shown.size(), 1u);
            EXPECT_EQ(port.shown[0].owner, kWindow);
            EXPECT_EQ(port.shown[0].text, "You Must Enter a Number Between 40 and 240.");
            EXPECT_EQ(entry.focus, TempoEntryDialog::kTempoId);
        } else {
            EXPECT_TRUE(port.shown.empty());
            EXPECT_EQ(entry.result().time, 730u);
            EXPECT_EQ(entry.result().tempo, *entry.tempo.number());
        }
    }
}

TEST_F(MapDialogsTest, TempoEntryFieldsAndSpins) {
    TempoEntryDialog entry(song, kWindow);
    ASSERT_TRUE(entry.Open(TempoEntry{120, 730})); // 0002 : 003 : 010
    EXPECT_EQ(entry.measure.text, "0002");
    EXPECT_EQ(entry.beat.text, "003");
    EXPECT_EQ(entry.tick.text, "010");
    EXPECT_EQ(entry.tempo.text, "120");

    struct SpinCase {
        int spin;
        const char* from;
        bool up;
        const char* to;
        NumberField TempoEntryDialog::*field;
    };
    const std::vector<SpinCase> cases = {
        {1003, "9999", true, "9999", &TempoEntryDialog::measure},
        {1003, "0001", false, "1", &TempoEntryDialog::measure},
        {1003, "0002", true, "3", &TempoEntryDialog::measure},
        {1005, "999", true, "999", &TempoEntryDialog::beat},
        {1007, "479", true, "479", &TempoEntryDialog::tick},
        {1007, "000", false, "0", &TempoEntryDialog::tick},
        {1009, "240", true, "240", &TempoEntryDialog::tempo},
        {1009, "40", false, "40", &TempoEntryDialog::tempo},
        {1009, "", true, "40", &TempoEntryDialog::tempo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.spin << " " << c.from);
        (entry.*c.field).text = c.from;
        entry.Spin(c.spin, c.up);
        EXPECT_EQ((entry.*c.field).text, c.to);
    }
}

// ---- Dialog 900: the tempo map ----

TEST_F(MapDialogsTest, TempoMapAddEditDelete) {
    TempoMapDialog dialog(song, kWindow);
    ASSERT_TRUE(dialog.Open());
    EXPECT_EQ(dialog.lines(),
              (std::vector<std::string>{"0001 : 001 : 000                    100"}));

    // Add through the entry dialog, filled from the selected entry.
    TempoEntryDialog entry(song, kWindow);
    ASSERT_TRUE(dialog.PrepareEntry(entry));
    EXPECT_EQ(entry.measure.text, "0001");
    EXPECT_EQ(entry.tempo.text, "100");
    entry.measure.text = "0003";
    entry.tempo.text = "120";
    ASSERT_EQ(entry.Ok(), DialogCheck::Accepted);
    ASSERT_TRUE(dialog.Add(entry.result()));
    EXPECT_EQ(dialog.lines(), (std::vector<std::string>{
                                  "0001 : 001 : 000                    100",
                                  "0003 : 001 : 000                    120",
                              }));
    EXPECT_EQ(dialog.selection(), 1);
    EXPECT_EQ(song.unchanged, 0);

    // A time of 0 adds nothing.
    ASSERT_TRUE(dialog.Add(TempoEntry{60, 0}));
    EXPECT_EQ(song.tempoMap.count, 2u);

    // Edit of the first entry changes only its tempo.
    dialog.Select(0);
    ASSERT_TRUE(dialog.Edit(TempoEntry{90, 480}));
    EXPECT_EQ(dialog.lines()[0], "0001 : 001 : 000                    90");
    EXPECT_EQ(song.tempoMap.count, 2u);

    // Edit of another entry moves it.
    dialog.Select(1);
    ASSERT_TRUE(dialog.Edit(TempoEntry{130, 240}));
    EXPECT_EQ(dialog.lines()[1], "0001 : 003 : 000                    130");
    EXPECT_EQ(song.tempoMap.count, 2u);
    // ...but never to time 0, where it would be lost.
    ASSERT_TRUE(dialog.Edit(TempoEntry{55, 0}));
    EXPECT_EQ(dialog.lines()[1], "0001 : 003 : 000                    130");

    // Delete never takes the first entry; otherwise it selects the line before.
    ASSERT_TRUE(dialog.Add(TempoEntry{140, 480}));
    dialog.Select(2);
    ASSERT_TRUE(dialog.Delete());
    EXPECT_EQ(dialog.lines().size(), 2u);
    EXPECT_EQ(dialog.selection(), 1);
    dialog.Select(0);
    ASSERT_TRUE(dialog.Delete());
    EXPECT_EQ(dialog.lines().size(), 2u);
    EXPECT_FALSE(dialog.closed());
    EXPECT_TRUE(port.shown.empty());
}

// ---- Dialog 1100: measure and time signature ----

struct MeterCheckCase {
    const char* measure;
    const char* beats;
    const char* size;
    DialogCheck check;
    int focus;
    support::MessageParam param;
};

TEST_F(MapDialogsTest, MeterEntryChecksMeasureAndBeatSize) {
    using support::RangeParam;
    const std::vector<MeterCheckCase> cases = {
        {"3", "3", "4", DialogCheck::Accepted, 0, 0},
        {"0", "3", "4", DialogCheck::Rejected, 1102, RangeParam(1, 9999)},
        {"", "3", "4", DialogCheck::Rejected, 1102, RangeParam(1, 9999)},
        {"x", "3", "4", DialogCheck::Rejected, 1102, RangeParam(1, 9999)},
        {"3", "3", "3", DialogCheck::Rejected, 1108, RangeParam(32, 1)},
        {"3", "3", "64", DialogCheck::Rejected, 1108, RangeParam(32, 1)},
        {"3", "3", "", DialogCheck::Rejected, 1108, RangeParam(32, 1)},
        {"0", "3", "3", DialogCheck::Rejected, 1102, RangeParam(1, 9999)}, // measure first
        {"3", "0", "4", DialogCheck::Rejected, 1105, RangeParam(1, 255)},
        {"3", "256", "4", DialogCheck::Rejected, 1105, RangeParam(1, 255)},
        {"3", "255", "32", DialogCheck::Accepted, 0, 0},
        {"9999", "1", "1", DialogCheck::Accepted, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.measure << " " << c.beats << "/" << c.size);
        port.shown.clear();
        MeterEntryDialog entry(kWindow);
        entry.Open(kDefaultMeter);
        entry.measure.text = c.measure;
        entry.beats.text = c.beats;
        entry.beatSize.text = c.size;
        EXPECT_EQ(entry.Ok(), c.check);
        if (c.check == DialogCheck::Rejected) {
            ASSERT_EQ(port.shown.size(), 1u);
            EXPECT_EQ(entry.focus, c.focus);
            const auto expected = support::BuildMessage(kWindow, 14, c.param);
            EXPECT_EQ(port.shown[0].text, expected.text);
        } else {
            EXPECT_TRUE(port.shown.empty());
            EXPECT_EQ(entry.result().firstMeasure, std::stoul(c.measure) - 1);
            EXPECT_EQ(entry.result().beatsPerMeasure, std::stoul(c.beats));
            EXPECT_EQ(entry.result().beatSize, std::stoul(c.size));
        }
    }
    // The one the user sees most: a wrong beat size.
    EXPECT_EQ(support::BuildMessage(kWindow, 14, RangeParam(32, 1)).text,
              "You Must Enter a Number Between 32 and 1.");
}

TEST_F(MapDialogsTest, MeterEntryBeatSizeSpinDoublesAndHalves) {
    struct Case {
        const char* from;
        bool up;
        const char* to;
    };
    const std::vector<Case> cases = {{"4", true, "8"},  {"16", true, "32"}, {"32", true, "32"},
                                     {"8", false, "4"}, {"1", false, "1"},  {"", true, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        MeterEntryDialog entry(kWindow);
        entry.beatSize.text = c.from;
        entry.Spin(1109, c.up);
        EXPECT_EQ(entry.beatSize.text, c.to);
    }
    MeterEntryDialog entry(kWindow);
    entry.Open(MeterEntry{7, 8, 4});
    EXPECT_EQ(entry.measure.text, "5");
    EXPECT_EQ(entry.beats.text, "7");
    entry.Spin(1106, true);
    EXPECT_EQ(entry.beats.text, "8");
}

// ---- Dialog 900: the time-signature map ----

TEST_F(MapDialogsTest, TimeSignatureMapAddEditDelete) {
    MeterMapDialog dialog(song, kWindow);
    ASSERT_TRUE(dialog.Open());
    EXPECT_EQ(dialog.lines(), (std::vector<std::string>{"    1\t\t4\t4"}));

    MeterEntryDialog entry(kWindow);
    ASSERT_TRUE(dialog.PrepareEntry(entry));
    entry.measure.text = "3";
    entry.beats.text = "3";
    ASSERT_EQ(entry.Ok(), DialogCheck::Accepted);
    ASSERT_TRUE(dialog.Add(entry.result()));
    EXPECT_EQ(dialog.lines(), (std::vector<std::string>{"    1\t\t4\t4", "    3\t\t3\t4"}));
    EXPECT_EQ(dialog.selection(), 1);
    MeterEntry second;
    ASSERT_TRUE(ReadMeter(song, 1, second));
    EXPECT_EQ(second.startTime, 960u); // rebuilt
    EXPECT_EQ(song.unchanged, 0);

    // Edit of the first entry at measure 1: only its signature changes.
    dialog.Select(0);
    ASSERT_TRUE(dialog.Edit(MeterEntry{6, 8, 0}));
    EXPECT_EQ(dialog.lines(), (std::vector<std::string>{"    1\t\t6\t8", "    3\t\t3\t4"}));
    EXPECT_EQ(dialog.selection(), 0);

    // At another measure: the first entry takes the values and a new entry too.
    ASSERT_TRUE(dialog.Edit(MeterEntry{2, 4, 4}));
    EXPECT_EQ(dialog.lines(),
              (std::vector<std::string>{"    1\t\t2\t4", "    3\t\t3\t4", "    5\t\t2\t4"}));
    EXPECT_EQ(dialog.selection(), 2);

    // Edit of another entry: deleted, and the entered one inserted.
    dialog.Select(1);
    ASSERT_TRUE(dialog.Edit(MeterEntry{5, 16, 5}));
    EXPECT_EQ(dialog.lines(),
              (std::vector<std::string>{"    1\t\t2\t4", "    5\t\t2\t4", "    6\t\t5\t16"}));
    EXPECT_EQ(dialog.selection(), 2);

    dialog.Select(1);
    ASSERT_TRUE(dialog.Delete());
    EXPECT_EQ(dialog.lines(), (std::vector<std::string>{"    1\t\t2\t4", "    6\t\t5\t16"}));
    EXPECT_EQ(dialog.selection(), 0);
    ASSERT_TRUE(dialog.Delete()); // the first stays
    EXPECT_EQ(dialog.lines().size(), 2u);

    ASSERT_TRUE(FindMeter(song, 0));
    dialog.Close();
    EXPECT_EQ(song.currentMeter.entry.startTime, 0xFFFFFFFFu);
    EXPECT_FALSE(dialog.closed());
}

TEST_F(MapDialogsTest, APageFailureClosesAMapDialogWithTheStoreCode) {
    platform::FailNextGlobal(platform::GlobalOp::Lock, 1);
    TempoMapDialog tempo(song, kWindow);
    EXPECT_FALSE(tempo.Open());
    EXPECT_TRUE(tempo.closed());
    EXPECT_EQ(store.lastError(), msg::kLock);

    platform::FailNextGlobal(platform::GlobalOp::Lock, 1);
    MeterMapDialog meter(song, kWindow);
    EXPECT_FALSE(meter.Open());
    EXPECT_TRUE(meter.closed());
    const std::string lockText = "There has been an Error while Locking Memory.";
    EXPECT_EQ(Texts(), (std::vector<std::string>{lockText, lockText}));
}

// ---- Dialog 200: a time ----

TEST_F(MapDialogsTest, AskTimeFieldsTitlesAndResult) {
    EXPECT_EQ(AskTimeTitle(585), "Enter Time to Go To");
    EXPECT_EQ(AskTimeTitle(580), "Enter Time For Marker 1");
    EXPECT_EQ(AskTimeTitle(kMarkerTitleString + 5), "Enter Time For Marker 5");
    EXPECT_EQ(AskTimeTitle(586), "");

    AskTimeDialog dialog(song, 730, kGotoTitleString);
    ASSERT_TRUE(dialog.Open());
    EXPECT_EQ(dialog.title, "Enter Time to Go To");
    EXPECT_EQ(dialog.measure.text, "0002");
    EXPECT_EQ(dialog.beat.text, "003");
    EXPECT_EQ(dialog.tick.text, "010");
    dialog.tick.text = "479";
    dialog.Spin(AskTimeDialog::kTickSpin, true);
    EXPECT_EQ(dialog.tick.text, "479");
    dialog.Spin(AskTimeDialog::kMeasureSpin, true);
    EXPECT_EQ(dialog.measure.text, "3");

    const auto typed = [](const char* m, const char* b, const char* t) {
        return [=](AskTimeDialog& d) {
            d.measure.text = m;
            d.beat.text = b;
            d.tick.text = t;
            return true;
        };
    };
    EXPECT_EQ(AskTime(song, 730, 585, kWindow, typed("5", "2", "0")), 4u * 480 + 120);
    EXPECT_EQ(AskTime(song, 730, 585, kWindow, typed("2", "9", "500")), 1080u); // limited
    EXPECT_EQ(AskTime(song, 730, 585, kWindow, typed("", "", "")), 0u);         // no number is 0
    EXPECT_EQ(AskTime(song, 730, 581, kWindow, [](AskTimeDialog&) { return false; }), 730u);

    // Past measure 9999 the fields show the dashes, which hold no number.
    AskTimeDialog far(song, 9999u * 480, kGotoTitleString);
    ASSERT_TRUE(far.Open());
    EXPECT_EQ(far.measure.text, "----");
    EXPECT_EQ(far.beat.text, "---");
    EXPECT_EQ(far.tick.text, "---");
    EXPECT_TRUE(port.shown.empty());
}

} // namespace
} // namespace sequencer::test

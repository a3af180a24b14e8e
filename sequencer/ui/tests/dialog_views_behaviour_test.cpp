// The dialog views driven as a user would, over real models and a real song:
// the track settings' range check keeping the dialog open, a range filled and
// accepted, and the tempo map changed through Add, Edit and Delete.

#include "sequencer/edit/range_dialog.h"
#include "sequencer/model/map_dialog_model.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/tempo_map_dialog.h"
#include "sequencer/program/track_settings_dialog.h"
#include "sequencer/ui/map_dialog_views.h"
#include "sequencer/ui/tests/dialog_views_test_support.h"
#include "support/error_handler.h"
#include "support/message_box.h"

#include <QCheckBox>
#include <QListWidget>
#include <QScrollBar>
#include <vector>

namespace sequencer::ui::test {
namespace {

// Builds the text of the out-of-range message box for the given bounds the same way the views do,
// so the tests compare whole messages without spelling out their wording.
std::string RangeText(int minimum, int maximum) {
    return support::BuildMessage(0, 14, support::RangeParam(minimum, maximum)).text;
}

// Copies every tempo entry that TempoReader yields until Next returns false, then releases the
// song store's page before handing back the copy.
std::vector<TempoEntry> TempoMap(Song& song) {
    std::vector<TempoEntry> out;
    TempoReader reader(song);
    TempoEntry e;
    while (reader.Next(e)) {
        out.push_back(e);
    }
    song.store().ReleasePage();
    return out;
}

// Track index 2 is labelled "Track # 3". Channel 17 brings one range box for 0..16, leaves the
// dialog open with focus back on field 105, and then 16 is accepted. The apply callback hears
// track 2 exactly once.
TEST_F(DialogViewTest, TrackSettingsRefuseChannel17AndStayOpenThenTake16) {
    std::vector<int> applied;
    // Records each track the model applies, so the test can see that a refused OK applies nothing.
    TrackSettingsDialog model(song, 2, window, [&](int track) { applied.push_back(track); });
    bool openAfterRefusal = false;
    QString focused, label;
    WhenDialogIsUp(100, [&](QWidget* box) {
        label = Control<QLabel>(box, 101)->text();
        Type(box, 102, "Bass");
        Control<QCheckBox>(box, 104)->click();
        // The volume spin changes the track at once.
        QTest::mouseClick(Control<support::ui::K3Spin>(box, 110)->upArrow(), Qt::LeftButton);
        Type(box, 105, "17");
        Press(box, 1);
        // Read here while the box still exists: pressing OK with 17 must not close it.
        openAfterRefusal = box->isVisible();
        focused = box->focusWidget() ? box->focusWidget()->objectName() : "";
        Type(box, 105, "16");
        Press(box, 1);
    });
    EXPECT_TRUE(support::RunDialog(window, model));
    EXPECT_EQ(label, "Track # 3");
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(focused, "105");
    // The only message box is the refusal. Accepting 16 adds none.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, RangeText(0, 16));
    const TrackRecord& track = song.tracks[2];
    EXPECT_EQ(track.forcedChannel(), 16);
    EXPECT_EQ(track.name(), "Bass");
    EXPECT_EQ(track.mute(), 1);
    EXPECT_EQ(track.volumeOffset(), 1);
    EXPECT_EQ(applied, std::vector<int>{2});
}

// The "&Name" label needs a buddy for its mnemonic to reach a field. The buddy's object name is
// the id of the name field that the previous test types into.
TEST_F(DialogViewTest, TrackSettingsNameLabelCarriesItsMnemonicToTheNameField) {
    TrackSettingsDialog model(song, 0, window);
    // The dialog is gone once it closes: keep what its label says while it is up.
    bool hasBuddy = false;
    QString buddyName;
    WhenDialogIsUp(100, [&](QWidget* box) {
        for (auto* label : box->findChildren<QLabel*>()) {
            if (label->text() == "&Name" && label->buddy() != nullptr) {
                hasBuddy = true;
                buddyName = label->buddy()->objectName();
            }
        }
        // Cancel ends the dialog. The result is not checked because only the label matters here.
        Press(box, 2);
    });
    support::RunDialog(window, model);
    ASSERT_TRUE(hasBuddy) << "a label without a buddy shows the '&' itself";
    EXPECT_EQ(buddyName, "102");
}

// Marker 2 at 960 gives the marker button caption "3" and the to time 960. The note bar paged down
// once goes from 127 to 115, and the channel bar stepped once gives channel 1. A tick of 480 is
// refused against 0..479, and 5 is then accepted.
TEST_F(DialogViewTest, RangeFilledAndAcceptedSetsTheModelsResult) {
    EditRange range;
    song.markers[1] = 960; // marker 2 at measure 3
    RangeDialog model(song, range, kCutTitle, window);
    ASSERT_TRUE(model.Open());
    QString markerCaption, noteText, channelText;
    bool openAfterRefusal = false;
    WhenDialogIsUp(500, [&](QWidget* box) {
        markerCaption = Control<support::ui::K3Button>(box, 518)->text();
        Type(box, 503, "2");
        // Button 524 copies the marker chosen in field 503 into the to time, which is why
        // range.toTime is 960.
        Press(box, 524); // marker 2 into the to time
        // One page step down takes the highest note from 127 to 115, shown as "G 9".
        Control<QScrollBar>(box, 529)->triggerAction(QAbstractSlider::SliderPageStepSub);
        noteText = Control<QLabel>(box, 530)->text();
        Control<QScrollBar>(box, 541)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        channelText = Control<QLabel>(box, 542)->text();
        Control<QCheckBox>(box, 546)->click(); // controls off
        // A tick beyond the longest beat is refused and the dialog stays.
        Type(box, 505, "480");
        Press(box, 1);
        openAfterRefusal = box->isVisible();
        // The from time checked below, 485, is 480 plus the 5 ticks typed here.
        Type(box, 505, "5");
        Press(box, 1);
    });
    EXPECT_TRUE(support::RunDialog(window, model));
    EXPECT_EQ(markerCaption, "3");
    EXPECT_EQ(noteText, "G 9"); // 127 - 12 = 115
    EXPECT_EQ(channelText, "1");
    EXPECT_TRUE(openAfterRefusal);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, RangeText(0, 479));
    EXPECT_EQ(range.fromTime, 485u);
    EXPECT_EQ(range.toTime, 960u);
    EXPECT_EQ(range.highestNote, 115);
    EXPECT_EQ(range.channel, 1);
    EXPECT_FALSE(range.controls);
    EXPECT_TRUE(range.noteOns);
    EXPECT_TRUE(range.filterActive);
}

// Each entry-dialog script is queued before Add or Edit is pressed, because the press runs the
// entry dialog modally and returns only after it closes. One snapshot of the song's map is taken
// after each of Add, Edit and Delete.
TEST_F(DialogViewTest, TempoMapAddEditDeleteChangeTheSongsMap) {
    TempoMapDialog map(song, window);
    ASSERT_TRUE(map.Open());
    TempoMapModel model(map);
    std::vector<std::vector<TempoEntry>> seen;
    bool entryOpenAfterRefusal = false;
    QStringList linesAfterAdd;
    WhenDialogIsUp(900, [&](QWidget* box) {
        auto* list = Control<QListWidget>(box, 901);
        // Add at measure 3 with tempo 150; a tempo of 300 is refused first.
        WhenDialogIsUp(1000, [&](QWidget* entry) {
            // Measure 3 becomes time 960 in the first snapshot. A tempo of 300 is then refused
            // against 40..240.
            Type(entry, 1002, "3");
            Type(entry, 1008, "300");
            Press(entry, 1);
            entryOpenAfterRefusal = entry->isVisible();
            Type(entry, 1008, "150");
            Press(entry, 1);
        });
        Press(box, 902);
        seen.push_back(TempoMap(song));
        // The list's lines are read from each item's Qt::UserRole data.
        for (int i = 0; i < list->count(); ++i) {
            linesAfterAdd << list->item(i)->data(Qt::UserRole).toString();
        }
        // Edit the selected (new) entry: measure 2, tempo 90.
        WhenDialogIsUp(1000, [&](QWidget* entry) {
            // Measure 2 becomes time 480 in the second snapshot.
            Type(entry, 1002, "2");
            Type(entry, 1008, "90");
            Press(entry, 1);
        });
        Press(box, 903);
        seen.push_back(TempoMap(song));
        // Delete it.
        list->setCurrentRow(1);
        Press(box, 904);
        seen.push_back(TempoMap(song));
        // OK closes the map dialog so that RunDialog returns true.
        Press(box, 1);
    });
    EXPECT_TRUE(support::RunDialog(window, model));
    EXPECT_TRUE(entryOpenAfterRefusal);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, RangeText(40, 240));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<TempoEntry>{{100, 0}, {150, 960}}));
    EXPECT_EQ(linesAfterAdd, (QStringList{"0001 : 001 : 000                    100",
                                          "0003 : 001 : 000                    150"}));
    EXPECT_EQ(seen[1], (std::vector<TempoEntry>{{100, 0}, {90, 480}}));
    EXPECT_EQ(seen[2], (std::vector<TempoEntry>{{100, 0}}));
    // The song is marked changed after the map edits.
    EXPECT_EQ(song.unchanged, 0);
}

// SetUp forgets saved places, so the first dialog opens at its default spot. It is moved by (37,
// 23) and cancelled. A second dialog from the same template, for another track, must reopen where
// the first was left.
TEST_F(DialogViewTest, DialogReopensWhereTheUserLeftIt) {
    QPoint left;
    TrackSettingsDialog first(song, 0, window);
    WhenDialogIsUp(100, [&](QWidget* box) {
        box->move(box->pos() + QPoint(37, 23));
        left = box->pos();
        Press(box, 2);
    });
    support::RunDialog(window, first);
    QPoint reopened;
    TrackSettingsDialog second(song, 1, window);
    WhenDialogIsUp(100, [&](QWidget* box) {
        reopened = box->pos();
        Press(box, 2);
    });
    support::RunDialog(window, second);
    EXPECT_EQ(reopened, left);
}

} // namespace
} // namespace sequencer::ui::test

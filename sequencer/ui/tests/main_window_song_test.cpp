// A song in the window: opened through the program's file port and shown in
// the painted track list, played and stopped on the virtual clock through the
// capture device, recorded (the selected row turns red), and the close path.

#include "sequencer/model/track_ops.h"
#include "sequencer/program/program.h"
#include "sequencer/ui/main_window_controls.h"
#include "sequencer/ui/main_window_layout.h"
#include "sequencer/ui/main_window_menu.h"
#include "sequencer/ui/tests/main_window_rig_test.h"
#include "sequencer/ui/track_list_view.h"
#include "support/file_type.h"

#include <QImage>
#include <QTest>

namespace sequencer::ui::test {
namespace {

using sequencer::test::MessageText;

#ifndef SONAVEL_EXAMPLES_DIR
#error "the tests need the examples folder"
#endif
const std::string kMinuet = std::string(SONAVEL_EXAMPLES_DIR) + "/minuet.mid";

// How many pixels of a row's rectangle have exactly this colour.
int CountColour(const QImage& image, const QRect& row, QColor colour) {
    int count = 0;
    // Loops include the last row and column, as QRect's bottom and right do; both sides go through
    // rgb(), which makes alpha opaque, so only red, green and blue decide.
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                ++count;
            }
        }
    }
    return count;
}

QImage PaintedList(TrackListView* list) {
    // The viewport as painted, converted to RGB32 so every pixel read comes from one format.
    return list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRect RowRect(TrackListView* list, int row) {
    // Item rectangles are in logical pixels but the grab is in device pixels, so corner and size
    // are scaled: at ratio 2 a row at (0, 18) of 300 by 18 becomes (0, 36) of 600 by 36.
    const qreal ratio = list->viewport()->devicePixelRatioF();
    const QRect r = list->visualItemRect(list->item(row));
    return QRect(r.topLeft() * ratio, r.size() * ratio);
}

// The scripted file port answers the Open button's dialog with the example MIDI file; one open
// dialog is asked, the title names the file and row 0 ends with a nonzero event count.
TEST_F(WindowTest, AnOpenedSongsRowsArePaintedInTheTrackListFormat) {
    files.then(support::kKindMidi1, kMinuet);
    QTest::mouseClick(window->control(ctl::kOpenButton), Qt::LeftButton);
    ASSERT_EQ(files.openMasks.size(), 1u);
    EXPECT_EQ(window->windowTitle().toStdString(), "Sonavel Plus Reelcord 3.0 - minuet.mid");
    const std::string row = program->TrackRow(0);
    EXPECT_EQ(row.substr(0, 4), " 1.\t");
    EXPECT_NE(row.substr(row.size() - 12), "    0       ") << "the track has events";

    // The pieces start at the tab stops.
    const QFontMetrics metrics(window->trackList()->font());
    // RowCells cuts the row at its tabs into eight cells drawn at fixed x stops; cell 2 is the
    // mute column and cell 7 the padded event count.
    const std::vector<RowCell> cells = RowCells(row, metrics);
    ASSERT_EQ(cells.size(), 8u);
    const int stops[] = {0, 25, 200, 235, 265, 291, 320, 345};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].x, stops[i]) << i;
    }
    EXPECT_EQ(cells[2].text, "No");
    EXPECT_EQ(cells[7].text.trimmed().toLong(), long{program->song().tracks[0].eventCount()});

    // The selected first row is white on black, the others black on white.
    const QImage painted = PaintedList(window->trackList());
    const QRect first = RowRect(window->trackList(), 0);
    const QRect second = RowRect(window->trackList(), 1);
    EXPECT_GT(CountColour(painted, first, Qt::black), first.width() * first.height() / 2);
    EXPECT_GT(CountColour(painted, first, Qt::white), 0);
    EXPECT_GT(CountColour(painted, second, Qt::white), second.width() * second.height() / 2);
    EXPECT_GT(CountColour(painted, second, Qt::black), 0);
    EXPECT_TRUE(boxes.unexpected.empty());
}

// A 49-character name is cut to a non-empty prefix no wider than 20 underscores in the list font;
// the cells after it still start at their stops and keep their own padding.
TEST(TrackRowCells, CutTheNameToTwentyUnderscoresAndKeepTheStops) {
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const int nameWidth = metrics.horizontalAdvance(QString(20, QLatin1Char('_')));
    const std::string longName(49, 'W');
    const std::string row = "12.\t" + longName + "\tYes\tNo\t 16\t-64\t 64\t99999       ";
    const std::vector<RowCell> cells = RowCells(row, metrics);
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_LE(metrics.horizontalAdvance(cells[1].text), nameWidth);
    EXPECT_TRUE(QString::fromStdString(longName).startsWith(cells[1].text));
    EXPECT_GT(cells[1].text.size(), 0);
    EXPECT_EQ(cells[2].x, 200);
    EXPECT_EQ(cells[2].text, "Yes");
    EXPECT_EQ(cells[4].text, " 16");
    EXPECT_EQ(cells[5].text, "-64");
}

// ---- Play, Stop, Record ----------------------------------------------------------------

class PlayTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The test is skipped, not failed, when the program has no device that can play.
        if (!program->playEnabled()) {
            GTEST_SKIP() << "the driver has no device that can sound";
        }
        // Two notes on track 0; the first is heard later as the note-on 0x90, 60, 100.
        ASSERT_TRUE(InsertEvent(song(), 0, EventRecord{0, 240, kNoteKind, 0, 60, 100}));
        ASSERT_TRUE(InsertEvent(song(), 0, EventRecord{480, 240, kNoteKind, 0, 64, 90}));
        song().store().ReleasePage();
        window->refresh();
    }
    Song& song() { return program->song(); }
};

// Play disables Play and Open and enables Stop; four timer periods move the position and start the
// reel, whose frame changes on the next period.
TEST_F(PlayTest, PlayRunsOnTheTimerAndStopEndsIt) {
    QTest::mouseClick(window->control(cmd::kPlay), Qt::LeftButton);
    ASSERT_TRUE(program->running());
    EXPECT_FALSE(window->mainMenu().action(cmd::kPlay)->isEnabled());
    EXPECT_TRUE(window->mainMenu().action(cmd::kStop)->isEnabled());
    EXPECT_FALSE(window->mainMenu().action(cmd::kOpen)->isEnabled());

    Run(4);
    EXPECT_NE(Text(ctl::kPositionText), "0001 : 001 : 000");
    EXPECT_GE(window->reelFrame(), 0) << "the reels turn while running";
    const int frame = window->reelFrame();
    Run(1);
    EXPECT_NE(window->reelFrame(), frame);

    // Stop brings Open back and leaves the display at the stopped position, not the start.
    QTest::mouseClick(window->control(cmd::kStop), Qt::LeftButton);
    EXPECT_FALSE(program->running());
    EXPECT_TRUE(window->mainMenu().action(cmd::kOpen)->isEnabled());
    EXPECT_EQ(Text(ctl::kPositionText).toStdString(), program->PositionText());
    EXPECT_NE(Text(ctl::kPositionText), "0001 : 001 : 000");

    // The window and program end before the driver's log is taken; WithStatus keeps status bytes
    // 0x90 to 0x9F, note-ons on any channel.
    window->close();
    program->End();
    std::vector<std::vector<std::uint8_t>> sounded;
    for (const auto& line : drivers::testing::WithStatus(rig->Finish(), 0x90, 0x9F)) {
        // A note-on with velocity 0 is a note-off in MIDI, so only three-byte messages with a
        // nonzero velocity count as sounded.
        if (line.bytes.size() == 3 && line.bytes[2] != 0) {
            sounded.push_back(line.bytes);
        }
    }
    // The first note sounded; the second may or may not have by the stop.
    ASSERT_FALSE(sounded.empty());
    EXPECT_EQ(sounded[0], drivers::testing::Bytes({0x90, 60, 100}));
    EXPECT_TRUE(boxes.unexpected.empty());
}

TEST_F(PlayTest, ASongPlayedToItsEndStopsByItself) {
    window->runCommand(cmd::kPlay);
    ASSERT_TRUE(program->running());
    // At most 100 periods, leaving the loop as soon as the song stops by itself.
    for (int i = 0; i < 100 && program->running(); ++i) {
        Run(1);
    }
    EXPECT_FALSE(program->running());
    EXPECT_FALSE(window->mainMenu().action(cmd::kStop)->isEnabled());
    EXPECT_TRUE(window->mainMenu().action(cmd::kPlay)->isEnabled());
}

TEST_F(PlayTest, RecordingPaintsTheSelectedRowAndTheDisplaysRed) {
    // R starts recording; after two periods the selected row is mostly pure red, and so is the
    // position display's text.
    QTest::keyClick(window->trackList(), Qt::Key_R);
    ASSERT_TRUE(program->recording());
    Run(2);
    const QImage painted = PaintedList(window->trackList());
    const QRect first = RowRect(window->trackList(), 0);
    EXPECT_GT(CountColour(painted, first, QColor(255, 0, 0)), first.width() * first.height() / 2);
    auto* position = qobject_cast<QLabel*>(window->control(ctl::kPositionText));
    EXPECT_EQ(position->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // Nothing was played in, so Stop asks nothing about keeping the take.
    QTest::keyClick(window->trackList(), Qt::Key_Escape);
    // Escape stops, the display's text is black again and no message box came up at all.
    EXPECT_FALSE(program->running());
    EXPECT_EQ(position->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_TRUE(boxes.texts.empty());
}

// ---- Close -------------------------------------------------------------------------------

TEST_F(WindowTest, ClosingAnUnchangedSongAsksNothing) {
    // The store's path is read before closing because the test checks that file is gone
    // afterwards.
    const std::string storePath = program->songStore().path();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(program->closed());
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(std::filesystem::exists(storePath));
}

TEST_F(WindowTest, ClosingAChangedSongAsksMessage8AndCancelKeepsTheWindow) {
    // Loop on track 0 is the change that makes close ask message 8. Cancel makes close return
    // false with window and program kept; No lets the second close through.
    window->mainMenu().action(cmd::kLoop)->trigger();
    EXPECT_EQ(program->song().tracks[0].loop(), 1);
    boxes.answer(support::IDCANCEL);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(program->closed());
    boxes.answer(support::IDNO);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(program->closed());
    EXPECT_EQ(boxes.texts, std::vector<std::string>(2, MessageText(8)));
    EXPECT_TRUE(boxes.unexpected.empty());
}

TEST_F(WindowTest, ExitFromTheMenuClosesTheWindow) {
    window->mainMenu().action(cmd::kExit)->trigger();
    EXPECT_TRUE(program->closed());
    // Exit ends the program at once, but the window hides from the event loop, so up to 100 turns
    // are run for it.
    for (int turn = 0; turn < 100 && window->isVisible(); ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace sequencer::ui::test

// The desktop's habits in the main window: the Ctrl keys of the file and
// clipboard commands, the tooltips of the buttons and controls, the title
// with the file's name and the change mark, files dropped on the window, the
// File menu's recent files, and the manual naming the event list's button.

#include "sequencer/program/program.h"
#include "sequencer/program/song_commands.h"
#include "sequencer/ui/main_window_layout.h"
#include "sequencer/ui/main_window_menu.h"
#include "sequencer/ui/tests/main_window_rig_test.h"
#include "sequencer/ui/track_list_view.h"
#include "support/file_type.h"
#include "support/message_box.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>

namespace sequencer::ui::test {
namespace {

using sequencer::test::MessageText;
namespace fs = std::filesystem;

#ifndef SONAVEL_EXAMPLES_DIR
#error "the tests need the examples"
#endif
const std::string kMinuet = std::string(SONAVEL_EXAMPLES_DIR) + "/minuet.mid";
const std::string kPrefix = "Sonavel Plus Reelcord 3.0 - ";

std::string Title(const MainWindow& window) {
    return window.windowTitle().toStdString();
}

// Drags `data` over the window and drops it there, as the desktop does;
// whether the window took the drag.
bool DropOn(MainWindow& window, QMimeData& data) {
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // The file opens once the drop is over, from the event loop.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    return true;
}

void SetFiles(QMimeData& data, const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& p : paths) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    }
    data.setUrls(urls);
}

TEST_F(WindowTest, CtrlKeysOpenSaveNewAndQuitBesideTheOldKeys) {
    TrackListView* list = window->trackList();
    files.then(support::kKindMidi1, kMinuet);
    QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(files.openMasks.size(), 1u);
    EXPECT_EQ(program->songCommands().path(), kMinuet);

    // Ctrl+S of a song read from a MIDI file goes to Save As; Ctrl+Shift+S always does.
    const std::string saved = (rig->scratch() / "minuet.rcd").string();
    files.then(support::kKindSong, saved);
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(files.saveMasks.size(), 1u);
    EXPECT_TRUE(fs::exists(saved));
    files.thenCancel();
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(files.saveMasks.size(), 2u);
    // S alone still stops: no dialog.
    QTest::keyClick(list, Qt::Key_S);
    EXPECT_EQ(files.saveMasks.size(), 2u);

    // Ctrl+N of a changed song asks first; No starts the new song.
    QTest::mouseClick(window->control(ctl::kMuteBox), Qt::LeftButton);
    boxes.answer(support::IDNO);
    QTest::keyClick(list, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{MessageText(msg::kSaveChanges)});
    EXPECT_EQ(program->songCommands().path(), "");
    EXPECT_EQ(Title(*window), kPrefix + "unnamed.rcd");

    // Ctrl+X, Ctrl+C and Ctrl+V reach the Edit commands (their help topic
    // becomes the current one; the absent user cancels their dialogs).
    for (Qt::Key key : {Qt::Key_X, Qt::Key_C, Qt::Key_V}) {
        QTest::keyClick(list, Qt::Key_G, Qt::ControlModifier); // the time topic first
        ASSERT_EQ(program->helpContext(), kTimeHelpContext);
        QTest::keyClick(list, key, Qt::ControlModifier);
        EXPECT_EQ(program->helpContext(), kEditHelpContext) << key;
    }

    // Ctrl+Q ends the program like Exit.
    QTest::keyClick(list, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(program->closed());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.unexpected.empty());
}

TEST_F(WindowTest, TheMenuShowsTheCtrlKeys) {
    const struct {
        int id;
        const char* text;
    } cases[] = {{cmd::kOpen, "&Open...\tCtrl+O"},
                 {cmd::kNew, "&New\tCtrl+N"},
                 {cmd::kSave, "&Save\tCtrl+S"},
                 {cmd::kSaveAs, "Save &As...\tCtrl+Shift+S"},
                 {cmd::kExit, "E&xit\tCtrl+Q"}};
    for (const auto& c : cases) {
        EXPECT_EQ(window->mainMenu().action(c.id)->text(), c.text);
    }
}

TEST_F(WindowTest, TheButtonsAndControlsCarryTooltipsWithTheirKeys) {
    const struct {
        int id;
        const char* key; // what the tip must name
    } cases[] = {
        {cmd::kRecord, "(R)"},
        {cmd::kPlay, "(P)"},
        {cmd::kRewind, "(W)"},
        {cmd::kFastForward, "(F)"},
        {cmd::kStop, "Esc"},
        {ctl::kMarkerButton1, "Ctrl+F1"},
        {ctl::kMarkerButton1 + 4, "Ctrl+F5"},
        {ctl::kPositionText, "Ctrl+G"},
        {ctl::kMuteBox, "Mute"},
        {ctl::kMidiThruBox, "MIDI"},
        {ctl::kMetronomeBox, "beats"},
        {ctl::kTempoText, "tempo"},
        {ctl::kTempoSpin, "tempo"},
        {ctl::kOpenButton, "Ctrl+O"},
        {ctl::kSaveButton, "Ctrl+S"},
        {ctl::kSaveAsButton, "Ctrl+Shift+S"},
        {ctl::kNewButton, "Ctrl+N"},
        {ctl::kHelpButton, "F1"},
        {ctl::kBackButton, "track list"},
    };
    for (const auto& c : cases) {
        QWidget* control = window->control(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_TRUE(control->toolTip().contains(QString::fromLatin1(c.key)))
            << c.id << ": " << control->toolTip().toStdString();
    }
}

TEST_F(WindowTest, TheTitleNamesTheFileAndMarksUnsavedChanges) {
    EXPECT_EQ(Title(*window), kPrefix + "unnamed.rcd");
    files.then(support::kKindMidi1, kMinuet);
    QTest::mouseClick(window->control(ctl::kOpenButton), Qt::LeftButton);
    EXPECT_EQ(Title(*window), kPrefix + "minuet.mid");
    QTest::mouseClick(window->control(ctl::kMuteBox), Qt::LeftButton);
    EXPECT_EQ(Title(*window), kPrefix + "minuet.mid*");
    QTest::mouseClick(window->control(ctl::kMuteBox), Qt::LeftButton);
    EXPECT_EQ(Title(*window), kPrefix + "minuet.mid*") << "changed back is still a change";
    const std::string saved = (rig->scratch() / "kept.rcd").string();
    files.then(support::kKindSong, saved);
    QTest::mouseClick(window->control(ctl::kSaveAsButton), Qt::LeftButton);
    EXPECT_EQ(Title(*window), kPrefix + "kept.rcd");
}

TEST_F(WindowTest, ADroppedFileOpensAsFileOpenWouldAskingAboutAChangedSong) {
    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    EXPECT_FALSE(DropOn(*window, text)) << "only files are taken";

    // A changed song: message 8 first; Cancel keeps the song.
    QTest::mouseClick(window->control(ctl::kMuteBox), Qt::LeftButton);
    QMimeData minuet;
    SetFiles(minuet, {kMinuet, "/elsewhere/second.mid"});
    boxes.answer(support::IDCANCEL);
    ASSERT_TRUE(DropOn(*window, minuet));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{MessageText(msg::kSaveChanges)});
    EXPECT_EQ(program->songCommands().path(), "");
    EXPECT_EQ(program->song().tracks[0].mute(), 1);

    // No: the first file dropped opens, and no file dialog was asked.
    boxes.answer(support::IDNO);
    ASSERT_TRUE(DropOn(*window, minuet));
    EXPECT_EQ(program->songCommands().path(), kMinuet);
    EXPECT_EQ(Title(*window), kPrefix + "minuet.mid");
    EXPECT_TRUE(files.openMasks.empty());
    EXPECT_NE(program->TrackRow(0).substr(program->TrackRow(0).size() - 12), "    0       ");

    // A file of no kind the program reads is reported and the song stays.
    const std::string junk = (rig->scratch() / "junk.txt").string();
    std::ofstream(junk) << "hello, this is no song";
    QMimeData junkData;
    SetFiles(junkData, {junk});
    ASSERT_TRUE(DropOn(*window, junkData));
    EXPECT_EQ(boxes.texts.back(), MessageText(msg::kUnknownFileKind));
    EXPECT_EQ(program->songCommands().path(), kMinuet);
}

TEST_F(WindowTest, TheFileMenuListsTheRecentFilesAndOpensThem) {
    auto shown = [this](int n) { return window->mainMenu().shown(cmd::kRecentFile1 + n); };
    EXPECT_FALSE(shown(0));
    files.then(support::kKindMidi1, kMinuet);
    QTest::mouseClick(window->control(ctl::kOpenButton), Qt::LeftButton);
    const std::string saved = (rig->scratch() / "kept.rcd").string();
    files.then(support::kKindSong, saved);
    QTest::mouseClick(window->control(ctl::kSaveAsButton), Qt::LeftButton);
    ASSERT_TRUE(shown(0));
    ASSERT_TRUE(shown(1));
    EXPECT_FALSE(shown(2));
    EXPECT_EQ(window->mainMenu().action(cmd::kRecentFile1)->text(), "&1 kept.rcd");
    EXPECT_EQ(window->mainMenu().action(cmd::kRecentFile1 + 1)->text(), "&2 minuet.mid");

    window->mainMenu().action(cmd::kRecentFile1 + 1)->trigger();
    EXPECT_EQ(program->songCommands().path(), kMinuet);
    EXPECT_EQ(Title(*window), kPrefix + "minuet.mid");
    EXPECT_EQ(window->mainMenu().action(cmd::kRecentFile1)->text(), "&1 minuet.mid");
    EXPECT_TRUE(files.openMasks.size() == 1u) << "no dialog for a recent file";

    // Grayed while the song plays.
    QTest::mouseClick(window->control(cmd::kPlay), Qt::LeftButton);
    ASSERT_TRUE(program->running());
    EXPECT_FALSE(window->mainMenu().action(cmd::kRecentFile1)->isEnabled());
    QTest::mouseClick(window->control(cmd::kStop), Qt::LeftButton);
    EXPECT_TRUE(window->mainMenu().action(cmd::kRecentFile1)->isEnabled());
    EXPECT_TRUE(boxes.unexpected.empty());
}

} // namespace
} // namespace sequencer::ui::test

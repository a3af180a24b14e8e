// The progress protocol of long operations, and the File commands Open, New,
// Save and Save As: their questions, their cancels, what they leave in the
// score and in the window, run against a real score over temporary files with
// scripted users.

#include "notation/score/files/progress.h"
#include "notation/score/files/score_commands.h"
#include "notation/score/files/score_file.h"
#include "notation/score/model/list_invariants.h"
#include "notation/score/model/score.h"
#include "platform/files.h"
#include "platform/tests/file_bytes.h"
#include "store/tests/store_test_support.h"
#include "support/file_type.h"
#include "support/host.h"
#include "support/message_box.h"
#include "support/scripted_message_port.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace notation {
namespace {

namespace fs = std::filesystem;
using platform::WORD;
using platform::test::Bytes;
using platform::test::slurp;
using platform::test::spit;

// This is the title a new or reset score gives the window; the tests compare port.title with it
// after New, after a failed load and after a cancelled load.
const std::string kNewTitle = "Sonavel Plus Vezadoro 3.0 - unnamed.cmp";
using ChosenFile = support::FileChoice;

// ---- Scripted ports -------------------------------------------------------------------

// The progress dialog's window side: it logs what the protocol does to the
// windows and delivers scripted messages while ABORTPROC pumps.
class ScriptedProgressPort final : public support::InlineProgress {
public:
    // The state is stored and logged, so a test can check the order of enabling against the
    // creation and destruction of the dialog.
    void enableMainWindow(platform::HWND, bool enable) override {
        mainEnabled = enable;
        log.push_back(enable ? "enable" : "disable");
    }
    // The Cancel callback is kept so that dispatchOneMessage can press it on a chosen call.
    void createDialog(platform::HWND, const ProgressDialogView& view,
                      std::function<void()> cancelButton) override {
        cancel = std::move(cancelButton);
        dialogUp = true;
        log.push_back("create " + view.caption + " | " + view.text);
    }
    void destroyDialog() override {
        dialogUp = false;
        log.push_back("destroy");
    }
    // Every call is counted. On call number cancelOnCall the saved Cancel runs instead of a queued
    // message; otherwise the front message runs. An empty queue returns false, which ends the
    // pump. With cancelOnCall at -1 the counter, which is at least 1 here, never matches.
    bool dispatchOneMessage() override {
        ++dispatchCalls;
        if (cancelOnCall == dispatchCalls && cancel) {
            cancel(); // the user presses Cancel (button 2)
            return true;
        }
        if (messages.empty()) {
            return false;
        }
        // The message is copied out before pop_front, because popping destroys the element in the
        // deque.
        auto m = messages.front();
        messages.pop_front();
        m();
        return true;
    }

    std::vector<std::string> log;
    std::deque<std::function<void()>> messages;
    std::function<void()> cancel; // the dialog's Cancel button
    bool mainEnabled = true;
    bool dialogUp = false;
    int dispatchCalls = 0;
    int cancelOnCall = -1; // the dispatch call on which Cancel is pressed
};

// The file dialogs and the main window.
class ScriptedCommandPort final : public ScoreCommandPort, public support::FileChoicePort {
public:
    // Records the type mask and the last kind button the command passed, then hands out the next
    // scripted choice; an empty script acts as a cancelled dialog.
    std::optional<ChosenFile> chooseFileToOpen(platform::HWND, int typeMask,
                                               int& lastKindButton) override {
        openMasks.push_back(static_cast<std::uint16_t>(typeMask));
        lastButtonSeen = static_cast<std::uint16_t>(lastKindButton);
        if (opens.empty()) {
            return std::nullopt;
        }
        ChosenFile f = opens.front();
        opens.pop_front();
        return f;
    }
    // This works like the open dialog, but it also records the path the dialog was shown with, so
    // tests can check what Save As offers.
    std::optional<ChosenFile> chooseFileToSave(platform::HWND, int typeMask, int& lastKindButton,
                                               const std::string& currentPath) override {
        saveMasks.push_back(static_cast<std::uint16_t>(typeMask));
        lastButtonSeen = static_cast<std::uint16_t>(lastKindButton);
        saveShown.push_back(currentPath);
        if (saves.empty()) {
            return std::nullopt;
        }
        ChosenFile f = saves.front();
        saves.pop_front();
        return f;
    }
    void setTitle(const std::string& t) override { title = t; }
    void repaint() override { ++repaints; }
    void setVerticalScrollRange(int maximum) override { scrollRange = maximum; }
    void showWaitCursor(bool wait) override { cursors.push_back(wait); }
    void closeMainWindow() override { closed = true; }

    std::deque<ChosenFile> opens;
    std::deque<ChosenFile> saves;
    std::vector<std::uint16_t> openMasks;
    std::vector<std::uint16_t> saveMasks;
    std::vector<std::string> saveShown;
    std::uint16_t lastButtonSeen = 0;
    std::string title;
    int repaints = 0;
    // The value -1 marks a range that was never set, since every real range is set from the staff
    // count.
    int scrollRange = -1;
    // The cursor changes in order: true for wait and false for back, so one load logs {true,
    // false}.
    std::vector<bool> cursors;
    bool closed = false;
};

// ---- The progress protocol ------------------------------------------------------------

class ProgressTest : public ::testing::Test {
protected:
    // The port is declared before progress, because progress holds a reference to it and members
    // are built in declaration order.
    ScriptedProgressPort port;
    Progress progress{port};
};

// For each string id, a start disables the main window and then creates the dialog with the fixed
// caption and that id's text; the end enables the window again and destroys the dialog.
TEST_F(ProgressTest, StartShowsTheDialogAndDisablesTheMainWindow) {
    struct Row {
        int stringId;
        const char* text;
    } rows[] = {{kLoadingText, "Loading..."}, {kPrintingText, "Printing..."}};
    for (const Row& r : rows) {
        // The log is cleared per row, so each row sees only its own start; the earlier row's
        // "destroy" and "enable" are gone.
        port.log.clear();
        progress.StartProgress(r.stringId);
        EXPECT_EQ(port.log,
                  (std::vector<std::string>{
                      "disable", std::string("create Sonavel Plus Vezadoro | ") + r.text}));
        EXPECT_FALSE(port.mainEnabled);
        EXPECT_TRUE(progress.dialogShown());
        progress.EndProgress();
        EXPECT_EQ(port.log.back(), "enable");
        EXPECT_FALSE(port.dialogUp);
    }
}

// ABORTPROC pumps until dispatchOneMessage returns false, marks itself as inside while each
// message runs, and returns 1 when no cancel came.
TEST_F(ProgressTest, AbortProcRunsWaitingMessagesAndGoesOn) {
    progress.StartProgress(kLoadingText);
    std::vector<bool> inside;
    for (int i = 0; i < 3; ++i) {
        port.messages.push_back([&] { inside.push_back(progress.inAbortProc()); });
    }
    EXPECT_EQ(progress.ABORTPROC(), 1);
    EXPECT_EQ(inside, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(progress.inAbortProc());
    EXPECT_EQ(progress.ABORTPROC(), 1); // nothing waiting
    progress.EndProgress();
    EXPECT_TRUE(port.mainEnabled);
    EXPECT_FALSE(port.dialogUp);
    EXPECT_FALSE(progress.aborted());
}

TEST_F(ProgressTest, CancelStopsPumpingAndEnablesTheMainWindowAtOnce) {
    progress.StartProgress(kLoadingText);
    int later = 0;
    port.messages.push_back([&] { progress.Cancel(); });
    port.messages.push_back([&] { ++later; });
    // Cancel came in while pumping: the window is enabled and the dialog gone
    // before the procedure returns, and it returns 0.
    EXPECT_EQ(progress.ABORTPROC(), 0);
    // Since later is still 0, the pump stopped right after the message that cancelled, leaving the
    // second message queued.
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(port.mainEnabled);
    EXPECT_FALSE(port.dialogUp);
    EXPECT_FALSE(progress.dialogShown());
    EXPECT_EQ(progress.ABORTPROC(), 0); // stays aborted
    // EndProgress after a cancel destroys nothing more.
    progress.EndProgress();
    // Only one "destroy" is logged: Cancel destroyed the dialog, and EndProgress finds none to
    // destroy.
    EXPECT_EQ(std::count(port.log.begin(), port.log.end(), "destroy"), 1);
    EXPECT_TRUE(progress.aborted()); // until the next start
    progress.StartProgress(kLoadingText);
    EXPECT_FALSE(progress.aborted());
    EXPECT_EQ(progress.ABORTPROC(), 1);
    progress.EndProgress();
}

// Only the two ids shown have a text; the next id gives an empty string rather than a failure.
TEST_F(ProgressTest, ProgressTextsOfOtherIdsAreEmpty) {
    EXPECT_EQ(ProgressText(1041), "Printing...");
    EXPECT_EQ(ProgressText(1042), "Loading...");
    EXPECT_EQ(ProgressText(1043), "");
}

// ---- The File commands ---------------------------------------------------------------

class ScoreCommandsTest : public ::testing::Test {
protected:
    // Each test starts from a new score with no page held, because a new score leaves its pages in
    // use until released.
    void SetUp() override {
        dir_ = tmp_.dir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(NewScore(score)) << score.lastError();
        score.ReleasePages();
    }
    // Faults are cleared here as well, so an assertion that ends a test early cannot leave a fault
    // for the next test.
    void TearDown() override { platform::ClearFileFaults(); }

    // A score file of `staves` staves on disk.
    fs::path scoreOnDisk(const std::string& name, std::uint32_t staves) {
        // Builds a separate score with the given staff count and titles staff 0 after the file
        // name, so a test can tell which file was loaded.
        Score s;
        EXPECT_TRUE(NewScore(s));
        while (s.staffCount < staves) {
            EXPECT_TRUE(AddStaff(s, true));
        }
        s.staves[0].setTitle("From " + name);
        const fs::path p = dir_ / name;
        EXPECT_EQ(WriteScoreFile(s, p.c_str()), 0);
        return p;
    }
    // Makes the score differ from a new one, and marks it changed.
    void edit() {
        // Adding a staff takes a new score from 1 to 2 staves, and clearing the flag makes the
        // commands ask before replacing it.
        ASSERT_TRUE(AddStaff(score, true));
        score.unchanged = 0;
    }
    // Each box is joined as "heading / text" so that a whole exchange can be compared in one
    // expectation.
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> out;
        for (const auto& v : messages.shown) {
            out.push_back(v.heading + " / " + v.text);
        }
        return out;
    }

    store::test::PrivateTempDir tmp_;
    fs::path dir_;
    Score score;
    support::ScriptedMessagePort messages;
    ScriptedProgressPort progressPort;
    Progress progress{progressPort};
    ScriptedCommandPort port;
    support::HeadlessHost host;
    // The commands come last among the members, after the score, the progress and the ports they
    // reference.
    ScoreCommands commands{score, host.withFiles(port), port, progress, 1};
};

// An open replaces the score, sets the scroll range from the staff count and titles the window
// with the path. The tests show 20 per staff: 1 staff gives 20, 2 give 40, here 3 give 60.
TEST_F(ScoreCommandsTest, OpenReadsAScoreFileAndTitlesTheWindow) {
    const fs::path file = scoreOnDisk("three.cmp", 3);
    port.opens.push_back({support::kKindScore, file.string()});
    commands.OpenScore();
    EXPECT_EQ(port.openMasks, (std::vector<std::uint16_t>{0x1F}));
    EXPECT_EQ(port.lastButtonSeen, 211);
    EXPECT_EQ(score.staffCount, 3u);
    EXPECT_EQ(score.staves[0].title(), "From three.cmp");
    EXPECT_EQ(port.scrollRange, 60);
    EXPECT_EQ(port.title, "Sonavel Plus Vezadoro 3.0 - " + file.string());
    EXPECT_EQ(score.title, port.title);
    EXPECT_EQ(score.unchanged, 1);
    EXPECT_EQ(commands.currentFile(), file.string());
    EXPECT_TRUE(messages.shown.empty());
    // One load runs the whole progress protocol exactly once, in this order.
    EXPECT_EQ(progressPort.log,
              (std::vector<std::string>{"disable", "create Sonavel Plus Vezadoro | Loading...",
                                        "destroy", "enable"}));
    EXPECT_GT(progressPort.dispatchCalls, 0); // it let the interface run between steps
    // The wait cursor is shown once and taken back once.
    EXPECT_EQ(port.cursors, (std::vector<bool>{true, false}));
    EXPECT_GE(port.repaints, 2);
    EXPECT_TRUE(CheckScore(score));
}

// Each answer to the question is crossed with whether a file to save to exists and with how Save
// As ends. Every row runs through both New and Open on a fresh score and fresh commands, so no
// current file carries over from the row before.
TEST_F(ScoreCommandsTest, QuestionBeforeReplacingAChangedScore) {
    const fs::path file = scoreOnDisk("in.cmp", 2);
    const fs::path saved = dir_ / "saved.cmp";
    struct Row {
        const char* what;
        int answer;
        bool haveFile;     // the score already has a file to save to
        bool saveAsChosen; // Save As (when it runs) gets a name
        bool opened;       // the open dialog came up and the file was read
        bool savedFile;    // the changed score was written first
    } rows[] = {
        {"Cancel stops", support::IDCANCEL, true, true, false, false},
        {"Escape stops", support::ScriptedMessagePort::kEscape, true, true, false, false},
        {"No goes on without saving", support::IDNO, true, true, true, false},
        {"Yes saves to the file, then goes on", support::IDYES, true, true, true, true},
        {"Yes without a file runs Save As", support::IDYES, false, true, true, true},
        {"Yes, Save As cancelled: stops", support::IDYES, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (bool useNew : {false, true}) {
            SCOPED_TRACE(useNew ? "New" : "Open");
            // Removing the file first lets exists(saved) reflect only a save made by this row.
            fs::remove(saved);
            ASSERT_TRUE(NewScore(score));
            ScoreCommands c(score, host.withFiles(port), port, progress, 1);
            // Save As gives the commands a current file; deleting it afterwards means only a save
            // during the question can bring it back.
            if (r.haveFile) {
                port.saves.push_back({support::kKindScore, saved.string()});
                ASSERT_TRUE(c.SaveScoreAs());
                fs::remove(saved);
            }
            edit();
            messages.shown.clear();
            port.openMasks.clear();
            port.saveMasks.clear();
            port.opens.clear();
            port.saves.clear();
            // A Save As choice is scripted only for rows where Save As must get a name; otherwise
            // its dialog finds an empty script and cancels.
            if (r.saveAsChosen && !r.haveFile) {
                port.saves.push_back({support::kKindScore, saved.string()});
            }
            // The open dialog is always scripted; whether it is consumed shows whether Open went
            // on.
            port.opens.push_back({support::kKindScore, file.string()});
            messages.answer(r.answer);
            if (useNew) {
                c.NewScore();
            } else {
                c.OpenScore();
            }
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].heading, "Warning!");
            EXPECT_EQ(messages.shown[0].text, "Work Has Changed, Do You Want to Save it?");
            EXPECT_EQ(fs::exists(saved), r.savedFile);
            if (r.savedFile) {
                // What was saved is the edited score of two staves.
                Score back;
                ASSERT_EQ(LoadScoreFile(slurp(saved), back), 0);
                EXPECT_EQ(back.staffCount, 2u);
            }
            // A row that went on ran New or Open to the end; one that stopped left the edited
            // score untouched.
            const bool proceeded = r.opened;
            if (useNew) {
                EXPECT_TRUE(port.openMasks.empty());
                // New leaves the default single staff, while stopping keeps the edited two.
                EXPECT_EQ(score.staffCount, proceeded ? 1u : 2u);
            } else {
                EXPECT_EQ(port.openMasks.size(), proceeded ? 1u : 0u);
                EXPECT_EQ(score.staffCount, 2u); // the file's, or the edited score's
                // A new score's first staff is titled "Staff 1", while the file's staff carries
                // "From in.cmp", so the title tells which score remains.
                EXPECT_EQ(score.staves[0].title(), proceeded ? "From in.cmp" : "Staff 1");
            }
            EXPECT_EQ(score.unchanged, proceeded ? 1 : 0);
            // Only when Save As ran is a save dialog recorded, with the mask the command passes.
            if (!r.haveFile && r.answer == support::IDYES) {
                EXPECT_EQ(port.saveMasks, (std::vector<std::uint16_t>{0x08}));
            }
        }
    }
}

// An unchanged score is replaced without a box, and New then resets the title, the scroll range
// (20 for one staff) and the current file.
TEST_F(ScoreCommandsTest, UnchangedScoreIsReplacedWithoutAQuestion) {
    const fs::path file = scoreOnDisk("in.cmp", 2);
    port.opens.push_back({support::kKindScore, file.string()});
    commands.OpenScore();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(score.staffCount, 2u);
    commands.NewScore();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(score.staffCount, 1u);
    EXPECT_EQ(port.title, kNewTitle);
    EXPECT_EQ(port.scrollRange, 20);
    EXPECT_EQ(commands.currentFile(), "");
}

// Neither a cancelled dialog nor a missing file touches the edited score or starts the progress
// dialog.
TEST_F(ScoreCommandsTest, OpenDialogCancelledOrFileGoneChangesNothing) {
    edit();
    messages.answer(support::IDNO);
    commands.OpenScore(); // no file in the script: the dialog is cancelled
    EXPECT_EQ(score.staffCount, 2u);
    EXPECT_EQ(score.unchanged, 0);
    EXPECT_TRUE(progressPort.log.empty());

    messages.answer(support::IDNO);
    port.opens.push_back({support::kKindScore, (dir_ / "gone.cmp").string()});
    commands.OpenScore();
    EXPECT_EQ(score.staffCount, 2u);
    EXPECT_EQ(score.unchanged, 0);
    EXPECT_TRUE(progressPort.log.empty());
    EXPECT_EQ(messages.shown.size(), 2u); // the two questions, nothing else
}

TEST_F(ScoreCommandsTest, FailedLoadsShowTheMessageAndLeaveANewScore) {
    const fs::path good = scoreOnDisk("good.cmp", 3);
    Bytes cut = slurp(good);
    // Halving the file cuts it inside a chunk; the reader reports the cut position as both the
    // byte reached and the file size, since it read to the very end.
    cut.resize(cut.size() / 2);
    spit(dir_ / "cut.cmp", cut);
    // This is a MIDI head for the MIDI row; no importer is set in this test, so that kind fails
    // without any reader running.
    spit(dir_ / "song.mid", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120});
    // The damaged file's box says what the reader found and where; the others
    // ran no reader and show the number alone.
    const std::string damaged = "The score file ends inside chunk 4 (\"CPSE\") (byte " +
                                std::to_string(cut.size()) + " of " + std::to_string(cut.size()) +
                                ").";
    struct Row {
        const char* what;
        ChosenFile file;
        std::string text;
    } rows[] = {
        {"a damaged score file", {support::kKindScore, (dir_ / "cut.cmp").string()}, damaged},
        {"a MIDI file before its importer exists",
         {support::kKindMidi0, (dir_ / "song.mid").string()},
         ""},
        {"a song file before its importer exists",
         {support::kKindSong, (dir_ / "cut.cmp").string()},
         ""},
        {"a kind the dialog should not give",
         {support::kKindPlaylist, (dir_ / "cut.cmp").string()},
         ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        edit();
        messages.shown.clear();
        messages.answer(support::IDNO);
        port.opens.push_back(r.file);
        port.title.clear();
        commands.OpenScore();
        // Box 0 is the question about the changed score, and box 1 is the file error.
        ASSERT_EQ(messages.shown.size(), 2u);
        // rfind(..., 0) == 0 tests that the heading starts with the prefix; the number after the
        // prefix is not checked.
        EXPECT_EQ(messages.shown[1].heading.rfind("File Error # ", 0), 0u)
            << messages.shown[1].heading;
        EXPECT_EQ(messages.shown[1].text, r.text);
        EXPECT_EQ(score.staffCount, 1u);
        // A failed load leaves a new score, whose single staff holds one symbol.
        EXPECT_EQ(score.staves[0].symbolCount, 1u);
        EXPECT_EQ(score.unchanged, 1);
        EXPECT_EQ(port.title, kNewTitle);
        EXPECT_EQ(port.scrollRange, 20);
        EXPECT_EQ(commands.currentFile(), "");
        EXPECT_FALSE(progressPort.dialogUp);
        EXPECT_TRUE(progressPort.mainEnabled);
        EXPECT_FALSE(port.closed);
        EXPECT_TRUE(CheckScore(score));
    }
}

TEST_F(ScoreCommandsTest, AFailedResetShowsMessage15AndClosesTheWindow) {
    const fs::path file = scoreOnDisk("in.cmp", 2);
    port.opens.push_back({support::kKindScore, file.string()});
    // The stores cannot make their files again.
    platform::InjectFileFault("CPT", platform::FileOp::Open, 1);
    commands.OpenScore();
    platform::ClearFileFaults();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "Unable to Open a Temporary File necesarry for this routine.");
    EXPECT_TRUE(port.closed);
    EXPECT_TRUE(progressPort.log.empty());
}

// Cancel is pressed on dispatch call 1, 10 and 60 of one load. Each time, pumping stops at that
// call, no box appears, and the score falls back to a new, unchanged one with the new-score title.
TEST_F(ScoreCommandsTest, CancelDuringALoadLeavesANewUnchangedScore) {
    // A score big enough for many steps; Cancel on the first, a middle and a
    // late step.
    Score big;
    ASSERT_TRUE(NewScore(big));
    while (big.staffCount < 20) {
        ASSERT_TRUE(AddStaff(big, true));
    }
    const fs::path file = dir_ / "big.cmp";
    // The big file is written directly and not through the commands, so its writing logs nothing
    // to the ports.
    ASSERT_EQ(WriteScoreFile(big, file.c_str()), 0);
    for (int call : {1, 10, 60}) {
        SCOPED_TRACE(call);
        // The same ports serve every round, so their counters and logs are reset first.
        progressPort.dispatchCalls = 0;
        progressPort.cancelOnCall = call;
        progressPort.log.clear();
        port.opens.push_back({support::kKindScore, file.string()});
        port.title.clear();
        commands.OpenScore();
        EXPECT_EQ(progressPort.dispatchCalls, call); // no step after the cancel
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(score.staffCount, 1u);
        EXPECT_EQ(score.unchanged, 1);
        EXPECT_EQ(port.title, kNewTitle);
        EXPECT_EQ(port.scrollRange, 20);
        EXPECT_EQ(commands.currentFile(), "");
        EXPECT_TRUE(progressPort.mainEnabled);
        EXPECT_FALSE(progressPort.dialogUp);
        // Cancel destroyed the dialog once, and ending the load did not destroy it again.
        EXPECT_EQ(std::count(progressPort.log.begin(), progressPort.log.end(), "destroy"), 1);
        EXPECT_TRUE(CheckScore(score));
    }
}

TEST_F(ScoreCommandsTest, ImportedFilesAreChangedAndNeverSavedOverTheirSource) {
    // The counter is static so that the importer, a lambda without captures, can reach it; it is
    // reset because a static keeps its value between runs.
    static int calls = 0;
    calls = 0;
    commands.setImporter([](platform::HFILE, int kind, Score& s, Progress& p) -> WORD {
        ++calls;
        EXPECT_EQ(kind, support::kKindMidi1);
        EXPECT_EQ(p.ABORTPROC(), 1);
        // The importer builds a two-staff score; the expectations below show the result is marked
        // changed and gets a scroll range of 40.
        return NewScore(s) && AddStaff(s, true) ? 0 : s.lastError();
    });
    const fs::path mid = dir_ / "in.mid";
    const Bytes midi{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 120};
    spit(mid, midi);
    port.opens.push_back({support::kKindMidi1, mid.string()});
    commands.OpenScore();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(score.staffCount, 2u);
    EXPECT_EQ(score.unchanged, 0);
    EXPECT_EQ(port.title, "Sonavel Plus Vezadoro 3.0 - " + mid.string());
    EXPECT_EQ(port.scrollRange, 40);
    // Save asks for a name instead of writing over the MIDI file.
    EXPECT_FALSE(commands.SaveScore());
    // Save found the source was an import and opened the save dialog instead; the script holds no
    // choice, so nothing is written and the MIDI bytes stay as they were.
    EXPECT_EQ(port.saveMasks, (std::vector<std::uint16_t>{0x08}));
    EXPECT_EQ(slurp(mid), midi);
}

// With no current file, Save runs Save As and shows an empty name; after that, Save writes to the
// chosen file without a dialog.
TEST_F(ScoreCommandsTest, SaveAsNamesTheFileAndSaveWritesToIt) {
    const fs::path target = dir_ / "mine.cmp";
    edit();
    port.saves.push_back({support::kKindScore, target.string()});
    ASSERT_TRUE(commands.SaveScore()); // no file yet: Save As
    EXPECT_EQ(port.saveShown, (std::vector<std::string>{""}));
    EXPECT_EQ(score.unchanged, 1);
    EXPECT_EQ(commands.currentFile(), target.string());
    EXPECT_EQ(port.title, "Sonavel Plus Vezadoro 3.0 - " + target.string());
    Score back;
    ASSERT_EQ(LoadScoreFile(slurp(target), back), 0);
    EXPECT_EQ(back.staffCount, 2u);

    // Save now writes to that file without a dialog.
    ASSERT_TRUE(AddStaff(score, true));
    // The score is marked changed again, so the second Save has something to write.
    score.unchanged = 0;
    ASSERT_TRUE(commands.SaveScore());
    // The dialog count stays at one: the second Save went straight to the file.
    EXPECT_EQ(port.saveShown.size(), 1u);
    ASSERT_EQ(LoadScoreFile(slurp(target), back), 0);
    EXPECT_EQ(back.staffCount, 3u);

    // Save As shows the current name, and a cancelled dialog writes nothing.
    EXPECT_FALSE(commands.SaveScoreAs());
    // This Save As had no scripted choice, so it returned false, and the current file is kept.
    EXPECT_EQ(port.saveShown.back(), target.string());
    EXPECT_EQ(commands.currentFile(), target.string());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ScoreCommandsTest, FailedSaveShowsMessage12AndKeepsTheOldFile) {
    const fs::path target = dir_ / "keep.cmp";
    port.saves.push_back({support::kKindScore, target.string()});
    ASSERT_TRUE(commands.SaveScoreAs());
    const Bytes old = slurp(target);
    edit();
    // The first write to keep.cmp comes up short with the disk-full code, so the file beside the
    // target is never complete.
    platform::InjectFileFault("keep.cmp", platform::FileOp::Write, 1, platform::FaultKind::Short,
                              platform::dos::kDiskFull);
    EXPECT_FALSE(commands.SaveScore());
    platform::ClearFileFaults();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Error While Saving File, File Not Saved!");
    EXPECT_EQ(slurp(target), old);
    // After a failed save the score stays changed, and the old file and its name stay current.
    EXPECT_EQ(score.unchanged, 0);
    EXPECT_EQ(commands.currentFile(), target.string());

    // Save As into a folder that is not there: the name is not taken.
    port.saves.push_back({support::kKindScore, (dir_ / "nowhere" / "x.cmp").string()});
    // Save As into a folder that does not exist fails, and neither the current file nor the title
    // takes the new name.
    EXPECT_FALSE(commands.SaveScoreAs());
    EXPECT_EQ(commands.currentFile(), target.string());
    EXPECT_EQ(port.title, "Sonavel Plus Vezadoro 3.0 - " + target.string());
}

TEST_F(ScoreCommandsTest, NewScoreMakesTheDefaultScore) {
    const fs::path file = scoreOnDisk("in.cmp", 4);
    port.opens.push_back({support::kKindScore, file.string()});
    commands.OpenScore();
    ASSERT_EQ(score.staffCount, 4u);
    // The markers are set after the open, so it is New that must keep them.
    score.markers = {1, 2, 3, 4, 5};
    commands.NewScore();
    EXPECT_EQ(score.staffCount, 1u);
    EXPECT_EQ(score.measureCount, 1u);
    EXPECT_EQ(score.tempoCount, 1u);
    EXPECT_EQ(score.unchanged, 1);
    EXPECT_EQ(port.title, kNewTitle);
    EXPECT_EQ(port.scrollRange, 20);
    // A new score keeps the markers (a reset leaves them).
    EXPECT_EQ(score.markers, (std::array<std::uint32_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(port.closed);
}

} // namespace
} // namespace notation

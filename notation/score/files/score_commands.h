#pragma once
// The notation program's File commands as headless logic: Open (1100), New
// (1101), Save (1102) and Save As (1103). They talk to the user through the
// host's message boxes (ERROR_HANDLER) and file dialogs, the main window
// (ScoreCommandPort), and the progress dialog of a load (Progress over the
// host's progress port).
//
// Questions: Open and New ask message 8 ("Work Has Changed, Do You Want to Save
// it?") unless the score is unchanged: Cancel stops, Yes saves first (and stops
// when saving fails), any other answer goes on without saving.
//
// Titles: a new score (and a failed or cancelled load) is titled
// "Sonavel Plus Vezadoro 3.0 - unnamed.cmp"; a loaded score and a score saved
// with Save As are titled with the prefix and the file's full path.
//
// What the commands do where a user could expect either of two things:
// - Save of a score that has no file yet (a new score, or an imported MIDI or
//   song file, which must never be overwritten with a score) runs Save As.
// - A failed save shows the writer's message (12, or the store's code); the
//   old file stays as it was, the score keeps its file and stays changed.
// - After Save As the title names the new file.
// - A reset that fails before a load shows the store's message (15) and closes
//   the main window, as a failed reset does at start-up: the reset has deleted
//   the stores' files.
//
// Threads: the program thread only.

#include "notation/score/files/progress.h"
#include "notation/score/model/score.h"
#include "platform/message_numbers.h"
#include "platform/win_types.h"
#include "support/host.h"

#include <cstdint>
#include <optional>
#include <string>

namespace notation {

// Menu commands.
inline constexpr int kOpenCommand = 1100;
inline constexpr int kNewCommand = 1101;
inline constexpr int kSaveCommand = 1102;
inline constexpr int kSaveAsCommand = 1103;

// Type masks of the shared file dialogs: the open dialog offers MIDI, score
// and song files; Save As offers score files.
inline constexpr std::uint16_t kOpenTypeMask = 0x1F;
inline constexpr std::uint16_t kSaveTypeMask = 0x08;
// The score kind button of the file dialogs, checked at first.
inline constexpr std::uint16_t kScoreKindButton = 211;

// Message numbers the commands show or ask.

// The main window, as the commands see it.
class ScoreCommandPort {
public:
    virtual ~ScoreCommandPort() = default;
    virtual void setTitle(const std::string& title) = 0;
    // Invalidates the whole window and repaints it.
    virtual void repaint() = 0;
    // The vertical scroll bar's range 0 .. maximum (staff positions).
    virtual void setVerticalScrollRange(int maximum) = 0;
    // The wait cursor during a load, the arrow after it.
    virtual void showWaitCursor(bool wait) = 0;
    // The program cannot go on without a score: the main window closes.
    virtual void closeMainWindow() = 0;
};

// Reads an open file of a kind the open dialog gave into a score that has just
// been reset; 0 or a message number. The MIDI and song importers plug in here.
using ScoreImporter = platform::WORD (*)(platform::HFILE file, int kind, Score& score,
                                         Progress& progress);

class ScoreCommands {
public:
    // `mainWindow` owns the message boxes and the file dialogs; the open
    // dialog (type mask 0x1F, starting at the last kind button, which it
    // updates; only recognised files come back) and the save dialog (mask
    // 0x08, showing the current file at first; it asks itself before
    // replacing a file) are the host's.
    ScoreCommands(Score& score, const support::Host& host, ScoreCommandPort& port,
                  Progress& progress, platform::HWND mainWindow)
        : score_(score), files_(host.files()), port_(port), progress_(progress),
          window_(mainWindow) {}
    ScoreCommands(const ScoreCommands&) = delete;
    ScoreCommands& operator=(const ScoreCommands&) = delete;

    // The importer of MIDI files (kinds 0-2) and song files (4); until one is
    // set they give message 34.
    void setImporter(ScoreImporter importer) { importer_ = importer; }

    void OpenScore();
    void NewScore();
    // true when the score was written.
    bool SaveScore();
    bool SaveScoreAs();

    // The file Save writes to; "" for a score that has none.
    const std::string& currentFile() const { return currentFile_; }

private:
    // Message 8 when the score changed: true to go on (saved, or not wanted).
    bool askToSave();
    // A new score with its window state; false when none could be made (the
    // main window is closed then).
    bool makeNewScore();
    platform::WORD readByKind(platform::HFILE file, int kind);
    bool writeTo(const std::string& path);

    // A file dialog of the host, the kind button kept when a file was chosen.
    std::optional<support::FileChoice> chooseToOpen();
    std::optional<support::FileChoice> chooseToSave();

    Score& score_;
    support::FileChoicePort& files_;
    ScoreCommandPort& port_;
    Progress& progress_;
    platform::HWND window_;
    ScoreImporter importer_ = nullptr;
    std::string currentFile_;
    std::uint16_t lastKindButton_ = kScoreKindButton;
};

} // namespace notation

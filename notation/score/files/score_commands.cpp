#include "notation/score/files/score_commands.h"

#include "notation/score/files/score_file.h"
#include "platform/file_fault.h"
#include "platform/files.h"
#include "platform/message_numbers.h"
#include "support/error_handler.h"
#include "support/file_type.h"
#include "support/message_box.h"

#include <vector>

namespace notation {
namespace {

using platform::WORD;

constexpr std::size_t kReadBuffer = 64 * 1024;
// Vertical scroll positions per staff.
constexpr int kScrollPerStaff = 20;

} // namespace

std::optional<support::FileChoice> ScoreCommands::chooseToOpen() {
    int button = lastKindButton_;
    std::optional<support::FileChoice> chosen =
        files_.chooseFileToOpen(window_, kOpenTypeMask, button);
    if (chosen) {
        lastKindButton_ = static_cast<std::uint16_t>(button);
    }
    return chosen;
}

std::optional<support::FileChoice> ScoreCommands::chooseToSave() {
    int button = lastKindButton_;
    std::optional<support::FileChoice> chosen =
        files_.chooseFileToSave(window_, kSaveTypeMask, button, currentFile_);
    if (chosen) {
        lastKindButton_ = static_cast<std::uint16_t>(button);
    }
    return chosen;
}

bool ScoreCommands::askToSave() {
    if (score_.unchanged == 1) {
        return true;
    }
    const int answer = support::ERROR_HANDLER(window_, msg::kSaveChanges, 0);
    if (answer == support::IDCANCEL) {
        return false;
    }
    if (answer == support::IDYES) {
        return SaveScore();
    }
    return true;
}

bool ScoreCommands::makeNewScore() {
    score_.unchanged = 1;
    const bool made = ::notation::NewScore(score_);
    score_.ReleasePages();
    currentFile_.clear();
    if (!made) {
        port_.closeMainWindow();
        return false;
    }
    port_.setVerticalScrollRange(kScrollPerStaff);
    port_.setTitle(score_.title);
    port_.repaint();
    return true;
}

WORD ScoreCommands::readByKind(platform::HFILE file, int kind) {
    if (kind == support::kKindScore) {
        std::vector<std::uint8_t> buffer(kReadBuffer);
        formats::ByteCursor in(file, buffer);
        return ReadScoreFile(in, score_, &progress_);
    }
    constexpr int kLastMidiKind = 2;
    if (((kind >= 0 && kind <= kLastMidiKind) || kind == support::kKindSong) &&
        importer_ != nullptr) {
        const WORD err = importer_(file, kind, score_, progress_);
        score_.ReleasePages();
        return err;
    }
    // A kind no reader takes: the number alone, without a reader's line.
    platform::ClearFileFaultDetail();
    return msg::kFileError;
}

void ScoreCommands::OpenScore() {
    if (!askToSave()) {
        return;
    }
    const std::optional<support::FileChoice> choice = chooseToOpen();
    if (!choice || choice->kind < 0) {
        return;
    }
    const support::FileChoice& chosen = *choice;
    port_.repaint();
    platform::OFSTRUCT of;
    const platform::HFILE file = platform::OpenFile(chosen.path.c_str(), of, platform::OF_READ);
    if (file == platform::HFILE_ERROR) {
        return;
    }
    if (!ResetScore(score_)) {
        // The reset has deleted the stores' files: there is no score left to
        // show, as at start-up.
        score_.ReleasePages();
        platform::_lclose(file);
        support::ERROR_HANDLER(window_, score_.lastError(), 0);
        port_.closeMainWindow();
        return;
    }
    progress_.StartProgress(kLoadingText);
    port_.showWaitCursor(true);
    const WORD err = readByKind(file, chosen.kind);
    platform::_lclose(file);

    const bool cancelled = progress_.aborted();
    bool haveScore = true;
    if (!cancelled) {
        progress_.EndProgress();
    } else {
        haveScore = makeNewScore();
    }
    port_.showWaitCursor(false);
    port_.setVerticalScrollRange(static_cast<int>(score_.staffCount) * kScrollPerStaff);
    if (err != 0 && !cancelled) {
        support::ERROR_HANDLER(window_, err, 0);
        haveScore = makeNewScore();
    }
    if (!haveScore) {
        return;
    }
    const bool loaded = err == 0 && !cancelled;
    // An imported file leaves work to save; a score file, a cancel and a
    // failure leave a score that equals its file or a new one.
    score_.unchanged = loaded && chosen.kind != support::kKindScore ? 0 : 1;
    if (loaded) {
        // Save writes only to score files; an imported file is saved with Save As.
        currentFile_ = chosen.kind == support::kKindScore ? of.szPathName : std::string();
        score_.title = std::string(kScoreTitlePrefix) + of.szPathName;
        port_.setTitle(score_.title);
    }
    port_.repaint();
}

void ScoreCommands::NewScore() {
    if (!askToSave()) {
        return;
    }
    makeNewScore();
}

bool ScoreCommands::writeTo(const std::string& path) {
    const WORD err = WriteScoreFile(score_, path.c_str());
    if (err != 0) {
        support::ERROR_HANDLER(window_, err, 0);
        return false;
    }
    return true;
}

bool ScoreCommands::SaveScore() {
    if (currentFile_.empty()) {
        return SaveScoreAs();
    }
    return writeTo(currentFile_);
}

bool ScoreCommands::SaveScoreAs() {
    const std::optional<support::FileChoice> choice = chooseToSave();
    if (!choice || choice->kind < 0) {
        return false;
    }
    const support::FileChoice& chosen = *choice;
    if (!writeTo(chosen.path)) {
        return false;
    }
    currentFile_ = chosen.path;
    score_.title = std::string(kScoreTitlePrefix) + chosen.path;
    port_.setTitle(score_.title);
    return true;
}

} // namespace notation

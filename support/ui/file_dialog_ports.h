#pragma once
// The open and save dialogs behind the programs' file ports: the sequencer's
// FileDialogPort and the file choices of the notation program's
// ScoreCommandPort. Both run GETOPENFILENAME / GETSAVEASFILENAME over the
// owner window they are given. GUI thread only.

#include "platform/win_types.h"
#include "sequencer/program/song_commands_file_dialog.h"

// The score headers name a member "slots", which Qt defines as a keyword
// macro; a file that includes Qt first still gets them as written.
#pragma push_macro("slots")
#undef slots
#include "notation/score/files/score_commands.h"
#pragma pop_macro("slots")

#include <cstdint>
#include <optional>
#include <string>

namespace support::ui {

// The sequencer's file dialogs.
class QtFileDialogPort final : public sequencer::FileDialogPort {
public:
    std::optional<sequencer::FileChoice> open(platform::HWND owner, int typeMask,
                                              int& lastKindButton) override;
    std::optional<sequencer::FileChoice> saveAs(platform::HWND owner, int typeMask,
                                                int& lastKindButton,
                                                const std::string& currentPath) override;
};

// The notation program's file choices. Its main window derives from this class
// and adds the rest of ScoreCommandPort (title, repaint, scroll range, cursor,
// close); the dialogs belong to the window handle given here.
class QtScoreFileDialogs : public notation::ScoreCommandPort {
public:
    explicit QtScoreFileDialogs(platform::HWND owner = 0) : owner_(owner) {}
    void setFileDialogOwner(platform::HWND owner) { owner_ = owner; }

    notation::ChosenFile chooseFileToOpen(std::uint16_t typeMask,
                                          std::uint16_t& lastKindButton) override;
    notation::ChosenFile chooseFileToSave(std::uint16_t typeMask, std::uint16_t& lastKindButton,
                                          const std::string& currentPath) override;

private:
    platform::HWND owner_;
};

} // namespace support::ui

#pragma once
// The shared file dialogs (GETOPENFILENAME, GETSAVEASFILENAME) as the program
// reaches them: a port that the Qt layer implements with the real dialogs and
// tests with a script. Each returns the chosen file's kind and full path, or
// nothing when the user cancels.
//
// Kinds: 0 or 1 a standard MIDI file of that format, 3 score, 4 song, 5
// playlist (support::SongKind). The type mask says which kinds the dialog
// offers (0x07 MIDI, 0x08 score, 0x10 song, 0x20 playlist); the last kind
// button (210-213) is the caller's, and the dialog stores the chosen one back.

#include "platform/win_types.h"

#include <optional>
#include <string>

namespace sequencer {

inline constexpr int kMaskMidi = 0x07;
inline constexpr int kMaskScore = 0x08;
inline constexpr int kMaskSong = 0x10;
inline constexpr int kFirstKindButton = 210; // 210 MIDI, 211 score, 212 song, 213 playlist

struct FileChoice {
    int kind = -1;
    std::string path; // full path, at most 89 characters in the old dialogs
};

class FileDialogPort {
public:
    virtual ~FileDialogPort() = default;
    // GETOPENFILENAME: a file of a kind the mask offers, recognised by its
    // first 14 bytes.
    virtual std::optional<FileChoice> open(platform::HWND owner, int typeMask,
                                           int& lastKindButton) = 0;
    // GETSAVEASFILENAME: starts from `currentPath`; the kind of the checked
    // button and the path (a replaced file has been confirmed already).
    virtual std::optional<FileChoice> saveAs(platform::HWND owner, int typeMask,
                                             int& lastKindButton,
                                             const std::string& currentPath) = 0;
};

// The absent user: every file dialog is cancelled.
class NoFileDialogs final : public FileDialogPort {
public:
    std::optional<FileChoice> open(platform::HWND, int, int&) override { return std::nullopt; }
    std::optional<FileChoice> saveAs(platform::HWND, int, int&, const std::string&) override {
        return std::nullopt;
    }
};

} // namespace sequencer

#pragma once
// The shared open and save dialogs (GETOPENFILENAME, GETSAVEASFILENAME) as a
// program reaches them through its host. Each returns the chosen file's kind
// and full path, or nothing when the user cancels.
//
// Kinds: 0, 1 or 2 a standard MIDI file of that format, 3 score, 4 song, 5
// playlist (support::SongKind). The type mask says which kinds the dialog
// offers (0x07 MIDI, 0x08 score, 0x10 song, 0x20 playlist); the kind button
// checked at first (210 MIDI, 211 score, 212 song, 213 playlist) is the
// caller's, and the dialog stores the chosen one back. Program thread only.

#include "platform/win_types.h"

#include <optional>
#include <string>

namespace support {

struct FileChoice {
    int kind = -1;
    std::string path; // full path
};

class FileChoicePort {
public:
    virtual ~FileChoicePort() = default;
    // GETOPENFILENAME over `owner`: a file of a kind the mask offers,
    // recognised by its first 14 bytes.
    virtual std::optional<FileChoice> chooseFileToOpen(platform::HWND owner, int typeMask,
                                                       int& lastKindButton) = 0;
    // GETSAVEASFILENAME over `owner`, showing `currentPath` at first: the kind
    // of the checked button and the path (a replaced file has been confirmed
    // already).
    virtual std::optional<FileChoice> chooseFileToSave(platform::HWND owner, int typeMask,
                                                       int& lastKindButton,
                                                       const std::string& currentPath) = 0;
};

// The absent user: every file dialog is cancelled.
class NoFileChoices final : public FileChoicePort {
public:
    std::optional<FileChoice> chooseFileToOpen(platform::HWND, int, int&) override {
        return std::nullopt;
    }
    std::optional<FileChoice> chooseFileToSave(platform::HWND, int, int&,
                                               const std::string&) override {
        return std::nullopt;
    }
};

} // namespace support

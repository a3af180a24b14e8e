/*
 * Wraps GETOPENFILENAME and GETSAVEASFILENAME for the sequencer's dialog port and the notation
 * program's score port, treating a negative returned kind as no file chosen. The score methods
 * pass 16-bit mask and button values and use the owner handle the object keeps.
 */
#include "support/ui/file_dialog_ports.h"

#include "support/ui/file_dialog.h"

namespace support::ui {

std::optional<sequencer::FileChoice> QtFileDialogPort::open(platform::HWND owner, int typeMask,
                                                            int& lastKindButton) {
    sequencer::FileChoice choice;
    // The int type mask is narrowed to WORD for the dialog call.
    choice.kind =
        GETOPENFILENAME(owner, static_cast<platform::WORD>(typeMask), lastKindButton, choice.path);
    if (choice.kind < 0) {
        return std::nullopt;
    }
    return choice;
}

std::optional<sequencer::FileChoice> QtFileDialogPort::saveAs(platform::HWND owner, int typeMask,
                                                              int& lastKindButton,
                                                              const std::string& currentPath) {
    sequencer::FileChoice choice;
    // The dialog starts from the current path, handed in through choice.path.
    choice.path = currentPath;
    choice.kind = GETSAVEASFILENAME(owner, static_cast<platform::WORD>(typeMask), lastKindButton,
                                    choice.path);
    if (choice.kind < 0) {
        return std::nullopt;
    }
    return choice;
}

notation::ChosenFile QtScoreFileDialogs::chooseFileToOpen(std::uint16_t typeMask,
                                                          std::uint16_t& lastKindButton) {
    // The button goes through an int for the dialog call and is written back only when a file was
    // chosen, so a cancel leaves the caller's button unchanged.
    int button = lastKindButton;
    notation::ChosenFile chosen;
    chosen.kind = GETOPENFILENAME(owner_, typeMask, button, chosen.path);
    if (chosen.kind < 0) {
        // Cleared so that a negative kind always comes with an empty path.
        chosen.path.clear();
        return chosen;
    }
    lastKindButton = static_cast<std::uint16_t>(button);
    return chosen;
}

notation::ChosenFile QtScoreFileDialogs::chooseFileToSave(std::uint16_t typeMask,
                                                          std::uint16_t& lastKindButton,
                                                          const std::string& currentPath) {
    int button = lastKindButton;
    notation::ChosenFile chosen;
    // Seeded with currentPath, which is why the failure branch clears it.
    chosen.path = currentPath;
    chosen.kind = GETSAVEASFILENAME(owner_, typeMask, button, chosen.path);
    if (chosen.kind < 0) {
        chosen.path.clear();
        return chosen;
    }
    lastKindButton = static_cast<std::uint16_t>(button);
    return chosen;
}

} // namespace support::ui

/*
 * Adapts the file-choice port to the shared open and save dialogs. Each call fills a FileChoice
 * from the dialog's result, and gives nullopt when the dialog reports that nothing was chosen.
 */
#include "support/ui/qt_file_choice_port.h"

#include "support/ui/file_dialog.h"

namespace support::ui {

std::optional<FileChoice> QtFileChoicePort::chooseFileToOpen(platform::HWND owner, int typeMask,
                                                             int& lastKindButton) {
    FileChoice choice;
    choice.kind =
        GETOPENFILENAME(owner, static_cast<platform::WORD>(typeMask), lastKindButton, choice.path);
    // A negative kind means no file was chosen, so the path is not handed back.
    if (choice.kind < 0) {
        return std::nullopt;
    }
    return choice;
}

std::optional<FileChoice> QtFileChoicePort::chooseFileToSave(platform::HWND owner, int typeMask,
                                                             int& lastKindButton,
                                                             const std::string& currentPath) {
    FileChoice choice;
    // The save dialog is given the document's current path to start from.
    choice.path = currentPath;
    choice.kind = GETSAVEASFILENAME(owner, static_cast<platform::WORD>(typeMask), lastKindButton,
                                    choice.path);
    if (choice.kind < 0) {
        return std::nullopt;
    }
    return choice;
}

} // namespace support::ui

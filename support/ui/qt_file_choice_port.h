#pragma once
// The host's file choices as the shared open and save dialogs
// (support/ui/file_dialog.h), run modally over the owner window they are
// given. GUI thread only.

#include "support/file_choice_port.h"

namespace support::ui {

class QtFileChoicePort final : public FileChoicePort {
public:
    std::optional<FileChoice> chooseFileToOpen(platform::HWND owner, int typeMask,
                                               int& lastKindButton) override;
    std::optional<FileChoice> chooseFileToSave(platform::HWND owner, int typeMask,
                                               int& lastKindButton,
                                               const std::string& currentPath) override;
};

} // namespace support::ui

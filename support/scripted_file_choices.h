#pragma once
// A file-choice port for tests of program logic: every dialog takes the next
// scripted answer (a file, or Cancel; Cancel once the script is used up) and
// what each dialog was asked is kept.

#include "support/file_choice_port.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

class ScriptedFileChoices final : public FileChoicePort {
public:
    std::optional<FileChoice> chooseFileToOpen(platform::HWND, int typeMask,
                                               int& lastKindButton) override {
        openMasks.push_back(typeMask);
        openButtons.push_back(lastKindButton);
        return next();
    }
    std::optional<FileChoice> chooseFileToSave(platform::HWND, int typeMask, int& lastKindButton,
                                               const std::string& currentPath) override {
        saveMasks.push_back(typeMask);
        saveButtons.push_back(lastKindButton);
        savePaths.push_back(currentPath);
        return next();
    }

    // The next dialog gives this file, or is cancelled.
    void then(int kind, std::string path) { script.push_back(FileChoice{kind, std::move(path)}); }
    void thenCancel() { script.push_back(std::nullopt); }

    std::deque<std::optional<FileChoice>> script;
    std::vector<int> openMasks, saveMasks;
    std::vector<int> openButtons, saveButtons; // the kind button each dialog started on
    std::vector<std::string> savePaths;        // the path each save dialog showed first

private:
    std::optional<FileChoice> next() {
        if (script.empty()) {
            return std::nullopt;
        }
        std::optional<FileChoice> c = std::move(script.front());
        script.pop_front();
        return c;
    }
};

} // namespace support

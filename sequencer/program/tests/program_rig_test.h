#pragma once
// Shared by the sequencer program's tests: the real K3_MULTI driver on the
// virtual clock (drivers/tests/driver_rig.h sets up K3.INI, the capture device
// and the loopback input), the program started over it, and scripted answers
// for message boxes, dialogs, the file dialogs and the fader.

#include "drivers/tests/driver_rig.h"
#include "sequencer/program/program.h"
#include "support/dialog_port.h"
#include "support/error_handler.h"
#include "support/file_type.h"
#include "support/host.h"
#include "support/scripted_file_choices.h"
#include "support/scripted_message_port.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace sequencer::test {

// A temporary folder of this test process's own (TMPDIR), made before main, so
// that the song stores' files of processes running side by side never meet.
struct OwnTempDir {
    std::filesystem::path path;
    OwnTempDir() {
        path = std::filesystem::path("/tmp") / ("sonavel-program-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~OwnTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
inline const OwnTempDir g_ownTempDir;

// The text message `number` shows, to compare with what a box showed.
inline std::string MessageText(platform::WORD number, support::MessageParam param = 0) {
    return support::BuildMessage(0, number, param).text;
}

// The numbers of the boxes shown so far, found by their texts among `candidates`.
inline bool Showed(const support::ScriptedMessagePort& boxes, platform::WORD number,
                   support::MessageParam param = 0) {
    const std::string text = MessageText(number, param);
    for (const auto& view : boxes.shown) {
        if (view.text == text) {
            return true;
        }
    }
    return false;
}

using ScriptedFiles = support::ScriptedFileChoices;

// Moves the fader through `moves`, then closes it with the last one (or
// cancels: the initial value comes back).
class ScriptedFader final : public FaderPort {
public:
    int run(platform::HWND, int formatId, int initial,
            const std::function<void(int)>& moved) override {
        formats.push_back(formatId);
        for (int v : moves) {
            if (moved) {
                moved(v);
            }
        }
        return cancel || moves.empty() ? initial : moves.back();
    }
    std::vector<int> moves;
    bool cancel = false;
    std::vector<int> formats;
};

// The driver rig, the scripted ports and a started program.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig = std::make_unique<drivers::testing::DriverRig>();
        ProgramPorts ports;
        ports.fader = &fader;
        program = std::make_unique<SequencerProgram>(host.withFiles(files), ports);
        ASSERT_EQ(program->Start(), 0);
        rig->Pump();
        boxes.shown.clear();
    }
    void TearDown() override {
        program.reset();
        rig.reset();
    }

    Song& song() { return program->song(); }
    std::string Path(const std::string& name) const { return (rig->scratch() / name).string(); }

    support::ScriptedMessagePort boxes;
    support::ScriptedDialogPort dialogs;
    support::HeadlessHost host;
    ScriptedFiles files;
    ScriptedFader fader;
    std::unique_ptr<drivers::testing::DriverRig> rig;
    std::unique_ptr<SequencerProgram> program;
};

} // namespace sequencer::test

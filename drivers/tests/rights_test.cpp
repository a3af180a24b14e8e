// The rights rule between two running programs: this test process and copies of
// driver_rights_child, sharing one shared segment.

#include "drivers/tests/driver_rig.h"
#include "platform/mmsystem.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace drivers::testing {
namespace {

// A running child with a pipe to its standard input and one from its output.
class Child {
public:
    Child(const std::string& mode, const fs::path& capture) {
        int toChild[2];
        int fromChild[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(fromChild), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        ::setenv("SONAVEL_MIDI_OUT", ("capture:" + capture.string()).c_str(), 1);
        std::string program = RIGHTS_CHILD;
        std::string argument = mode;
        char* argv[] = {program.data(), argument.data(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
        ::unsetenv("SONAVEL_MIDI_OUT");
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        stdin_ = toChild[1];
        stdout_ = ::fdopen(fromChild[0], "r");
    }

    ~Child() {
        CloseInput();
        if (pid_ > 0) {
            Wait();
        }
        if (stdout_ != nullptr) {
            std::fclose(stdout_);
        }
    }

    // The next line the child printed, without its line break ("" at the end).
    std::string ReadLine() {
        char line[256];
        if (std::fgets(line, sizeof line, stdout_) == nullptr) {
            return {};
        }
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }

    void CloseInput() {
        if (stdin_ >= 0) {
            ::close(stdin_);
            stdin_ = -1;
        }
    }

    // Waits for the child; returns its exit status, or 128 + signal.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::FILE* stdout_ = nullptr;
};

class CrossProcess : public ::testing::Test {
protected:
    fs::path ChildCapture() {
        return rig_.scratch() / ("child-" + std::to_string(children_++) + ".log");
    }

    DriverRig rig_;
    int children_ = 0;
};

TEST_F(CrossProcess, SecondProgramIsRefusedWhileTheFirstHoldsTheRights) {
    rig_.TakeRights();
    {
        Child child("ask", ChildCapture());
        EXPECT_EQ(child.ReadLine(), "rights 0 2");
        EXPECT_EQ(child.ReadLine(), "thru 0");
        EXPECT_EQ(child.Wait(), 0);
    }
    ASSERT_EQ(rig_.drv().MPU_RELEASE_RIGHTS(rig_.window()), 1u);
    {
        Child child("ask", ChildCapture());
        EXPECT_EQ(child.ReadLine(), "rights 1 0");
        EXPECT_EQ(child.ReadLine(), "thru 1");
        EXPECT_EQ(child.Wait(), 0);
    }
    // The child gave them back on its way out.
    EXPECT_TRUE(StatusPair::Unpack(rig_.drv().MPU_GET_RIGHTS(rig_.window())).success);
}

TEST_F(CrossProcess, ThisProgramIsRefusedWhileAnotherHoldsThem) {
    Child child("hold", ChildCapture());
    ASSERT_EQ(child.ReadLine(), "held");
    EXPECT_EQ(StatusPair::Unpack(rig_.drv().MPU_GET_RIGHTS(rig_.window())), (StatusPair{false, 2}));
    EXPECT_EQ(rig_.drv().MPU_SET_MIDI_THRU(rig_.window(), 1), kNo);
    EXPECT_EQ(rig_.drv().MPU_PUT_EVENT(rig_.window(), PlayEvent{0x90, 0, 60, 1}.Pack(), 0), kNo);
    child.CloseInput();
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(StatusPair::Unpack(rig_.drv().MPU_GET_RIGHTS(rig_.window())).success);
}

TEST_F(CrossProcess, AProgramThatEndsHoldingTheRightsDoesNotKeepThem) {
    for (const char* mode : {"hold-exit", "hold-crash"}) {
        Child child(mode, ChildCapture());
        ASSERT_EQ(child.ReadLine(), "held") << mode;
        child.Wait();
        EXPECT_TRUE(StatusPair::Unpack(rig_.drv().MPU_GET_RIGHTS(rig_.window())).success) << mode;
        EXPECT_EQ(rig_.drv().MPU_RELEASE_RIGHTS(rig_.window()), 1u);
    }
}

TEST_F(CrossProcess, IdleProgramsDoNotBroadcastWhileAnotherPlays) {
    rig_.Pump();
    Child child("run", ChildCapture());
    ASSERT_EQ(child.ReadLine(), "running");
    platform::InjectMidiInput(0x90, 60, 100);
    EXPECT_TRUE(rig_.Pump().empty());
    child.CloseInput();
    EXPECT_EQ(child.Wait(), 0);
    platform::InjectMidiInput(0x90, 61, 100);
    const auto arrived = rig_.Pump();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].message, rig_.drv().messages().noteOn);
    EXPECT_EQ(arrived[0].wParam, 61u);
}

TEST_F(CrossProcess, ACrashedPlayerDoesNotSilenceTheOthersForever) {
    rig_.Pump();
    Child child("run-crash", ChildCapture());
    ASSERT_EQ(child.ReadLine(), "running");
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    // Its "running" mark is still in the shared segment, but its process is gone.
    platform::InjectMidiInput(0x90, 62, 100);
    const auto arrived = rig_.Pump();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].wParam, 62u);
    EXPECT_TRUE(StatusPair::Unpack(rig_.drv().MPU_GET_RIGHTS(rig_.window())).success);
}

} // namespace
} // namespace drivers::testing

// The sequencer's ports to the shared dialogs as windows: the fader moving the
// value live, the sync choice, both ways the host's meter box runs for the
// sequencer, and the mapper launcher.

#include "sequencer/transport/transport.h"
#include "sequencer/ui/dialog_ports.h"
#include "sequencer/ui/tests/dialog_views_test_support.h"
#include "support/progress_port.h"
#include "support/string_table.h"
#include "support/ui/fader_box.h"
#include "support/ui/mapper_editor.h"
#include "support/ui/meter_box.h"
#include "support/ui/qt_progress_port.h"
#include "support/ui/small_dialog_rules.h"

#include <QRadioButton>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace sequencer::ui::test {
namespace {

using support::ui::MeterBox;

// The fader is run once ending with OK and once with Cancel. A single step moves 100 to 101 and a
// page step moves it to 113, and the callback hears both moves either way. OK returns the last
// value, 113, and Cancel returns the initial 100.
TEST(DialogPorts, FaderHandsEveryMoveOnAndReturnsTheValueOrTheInitialOne) {
    QtFaderPort port;
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "ok" : "cancel");
        std::vector<int> moves;
        WhenBoxIsUp([&](QWidget* box) {
            auto* bar = Control<QScrollBar>(box, support::ui::kFaderScrollId);
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            Press(box, ok ? 1 : 2);
        });
        // The last argument receives each value as the bar moves, before the dialog ends.
        const int result = port.run(0, fader::kTempo, 100, [&](int v) { moves.push_back(v); });
        EXPECT_EQ(moves, (std::vector<int>{101, 113}));
        EXPECT_EQ(result, ok ? 113 : 100);
    }
}

// Choosing radio 603 and OK turns the 0x80 passed in into 0x81. Cancel returns the value passed
// in, 0x82, unchanged.
TEST(DialogPorts, ShellRunsTheSyncDialog) {
    QtShellPort shell;
    WhenBoxIsUp([](QWidget* box) {
        Control<QRadioButton>(box, 603)->click();
        Press(box, 1);
    });
    EXPECT_EQ(shell.runSync(0, 0x80, 0x0C), 0x81);
    WhenBoxIsUp([](QWidget* box) { Press(box, 2); });
    EXPECT_EQ(shell.runSync(0, 0x82, 0x0C), 0x82);
}

// Three steps of work, reporting 1, 2, 3 of 3.
class ThreeSteps final : public support::MeterWork {
public:
    // Step returns true while work remains: done_ becomes 1 and 2 (true), then 3 (false), so a
    // caller that stops on false makes exactly three calls.
    bool Step() override { return ++done_ < 3; }
    std::uint32_t done() const override { return done_; }
    std::uint32_t total() const override { return 3; }
    int steps() const { return static_cast<int>(done_); }

private:
    std::uint32_t done_ = 0;
};

// The script only reads the title and presses nothing, so the box must close by itself once Step
// returns false. No modal widget may remain afterwards.
TEST(DialogPorts, EditMeterRunsTheWorkInStepsUnderItsBox) {
    support::ui::QtProgressPort port(0);
    ThreeSteps work;
    QString title;
    WhenBoxIsUp(
        [&](QWidget* box) { title = Control<QLabel>(box, support::ui::kMeterTitleId)->text(); });
    port.runMeterWork(0, support::sid::kProcessingQuantize, work);
    EXPECT_EQ(work.steps(), 3);
    EXPECT_EQ(title, "Processing Quantize Data...");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The box exists only while runMeter runs. meterProgress(4, 1) is shown as " 25 %", and endMeter
// ends the run and clears box().
TEST(DialogPorts, TransportMeterShowsProgressUntilEnded) {
    support::ui::QtProgressPort port;
    QString percent, title;
    // The transport's timer 2 works while the box is up; here a timer stands in.
    WhenBoxIsUp([&](QWidget*) {
        ASSERT_NE(port.box(), nullptr);
        port.meterProgress(4, 1);
        percent = port.box()->percentText();
        title = Control<QLabel>(port.box(), support::ui::kMeterTitleId)->text();
        port.endMeter();
    });
    port.runMeter(0, support::sid::kProcessingRecordData);
    EXPECT_EQ(percent, " 25 %");
    EXPECT_EQ(title, "Processing Record Data...");
    EXPECT_EQ(port.box(), nullptr);
    port.endMeter(); // outside run: nothing happens, and the next run still shows
    // The second run must still show a box and end normally after the stray endMeter above.
    WhenBoxIsUp([&](QWidget*) { port.endMeter(); });
    port.runMeter(0, support::sid::kProcessingRecordData);
}

// The test points the config home and the INI path at a folder named after the process id. It
// resets the cached DLL and launcher state so it starts fresh. It then checks that closing the
// editor posts UM_MAPPERCLOSED to the program's window.
TEST(DialogPorts, MapperLauncherOpensTheEditorAndItsClosePostsTheClosedMessage) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("sonavel-launch-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ::setenv("SONAVEL_INI", (folder / "K3.INI").c_str(), 1);
    support::ui::ResetK3DllForTests();
    support::ui::ResetMapperLaunchForTests();

    std::vector<platform::UINT> heard;
    const platform::HWND program = platform::CreateWindowHandle(
        {0, "SV30REEL", "Reelcord",
         [&](platform::HWND, platform::UINT m, platform::WPARAM, platform::LPARAM) {
             heard.push_back(m);
             return platform::LRESULT{0};
         }});
    QtMapperLauncher launcher;
    ASSERT_EQ(launcher.start(program), 0);
    support::ui::MapperEditor* editor = support::ui::OpenMapperEditor();
    ASSERT_NE(editor, nullptr);
    // Button 2 closes the editor. PumpMessages delivers what that close posted to the program
    // window.
    QTest::mouseClick(Control<support::ui::K3Button>(editor, 2), Qt::LeftButton);
    platform::PumpMessages();
    EXPECT_EQ(heard, std::vector<platform::UINT>{UM_MAPPERCLOSED});
    launcher.finish(program);
    // processEvents lets the editor's deferred teardown after finish happen before checking that
    // none is open.
    QApplication::processEvents();
    EXPECT_EQ(support::ui::OpenMapperEditor(), nullptr);
    platform::DestroyWindowHandle(program);
    // Takes an error_code so that a failed cleanup of the temporary folder does not throw.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace
} // namespace sequencer::ui::test

// The desktop host's services on the offscreen platform: its timers on
// QTimers, the progress dialog with Cancel, the help viewer, and the message
// boxes it installs for its lifetime.

#include "platform/help_viewer.h"
#include "platform/messages.h"
#include "platform/tests/offscreen_qt_env.h"
#include "support/scripted_message_port.h"
#include "support/ui/progress_dialog.h"
#include "support/ui/qt_host.h"
#include "support/ui/qt_message_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace support::ui {
namespace {

// Runs the event loop until `done` holds or `ms` have passed.
template <typename Done>
bool RunUntil(Done done, int ms = 2000) {
    // Each pass processes events for at most 10 ms, so timer timeouts are delivered while the
    // clock runs. The last check is returned so the caller can ASSERT on a timeout.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// An id that never started reports period 0. Killing timer 2 inside its own callback means it is
// due exactly once, while timer 1 reaches three calls. After both are killed, a 30 ms wait, six
// periods of 5 ms, must add no calls.
TEST(QtTimerPort, EachRunningTimerIsDueWithItsIdUntilKilled) {
    std::vector<int> due;
    QtTimerPort timers;
    timers.setDue([&](int id) {
        due.push_back(id);
        if (id == 2) {
            timers.killTimer(2); // from inside its own timeout
        }
    });
    EXPECT_FALSE(timers.running(1));
    EXPECT_EQ(timers.period(1), 0u);
    ASSERT_TRUE(timers.startTimer(1, 5));
    ASSERT_TRUE(timers.startTimer(2, 5));
    EXPECT_TRUE(timers.running(1));
    EXPECT_EQ(timers.period(1), 5u);

    ASSERT_TRUE(RunUntil([&] { return std::count(due.begin(), due.end(), 1) >= 3; }));
    EXPECT_EQ(std::count(due.begin(), due.end(), 2), 1);
    EXPECT_FALSE(timers.running(2));

    timers.killTimer(1);
    timers.killTimer(7); // never started: nothing
    EXPECT_FALSE(timers.running(1));
    const std::size_t seen = due.size();
    QTest::qWait(30);
    EXPECT_EQ(due.size(), seen);

    // A killed timer starts again with its new period.
    ASSERT_TRUE(timers.startTimer(1, 10));
    EXPECT_EQ(timers.period(1), 10u);
    ASSERT_TRUE(RunUntil([&] { return due.size() > seen; }));
}

// A plain widget is registered as the owner of a platform handle, so the progress dialog becomes
// its child. TearDown destroys the dialog and delivers deferred deletes before it unregisters and
// deletes the owner.
class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = platform::CreateWindowHandle({0, "SV30COMP", "Vezadoro", {}});
        main = std::make_unique<QWidget>();
        RegisterOwnerWidget(window, main.get());
        main->show();
    }
    void TearDown() override {
        port.destroyDialog();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RegisterOwnerWidget(window, nullptr);
        main.reset();
        platform::DestroyWindowHandle(window);
    }

    platform::HWND window = 0;
    std::unique_ptr<QWidget> main;
    QtProgressPort port;
};

// Disabling the main window goes to the registered widget. The dialog is modeless, so no modal
// widget is active. The close box is removed and close() is ignored, leaving Cancel, id 2, as the
// only way out. Here the callback destroys the dialog while its own button's click is still being
// handled. The deletion is deferred, hence the sendPostedEvents before children are counted.
TEST_F(ProgressDialogTest, ShowsModelessOverTheOwnerAndCancelCallsBackAtOnce) {
    port.enableMainWindow(window, false);
    EXPECT_FALSE(main->isEnabled());
    int cancels = 0;
    port.createDialog(window, ProgressDialogView{"Sonavel Plus Vezadoro", "Loading..."}, [&] {
        ++cancels;
        // The owner's Cancel enables the window and destroys the dialog at once.
        port.enableMainWindow(window, true);
        port.destroyDialog();
    });
    ProgressDialog* dialog = port.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(dialog->objectName(), "2500");
    EXPECT_EQ(dialog->parentWidget(), main.get());
    EXPECT_EQ(dialog->windowTitle(), "Sonavel Plus Vezadoro");
    EXPECT_EQ(dialog->findChild<QLabel*>("2501")->text(), "Loading...");
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    // The close box does nothing; Cancel does.
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(cancels, 0);
    QTest::mouseClick(dialog->findChild<K3Button*>("2"), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(port.dialog(), nullptr);
    EXPECT_TRUE(main->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main->findChildren<ProgressDialog*>().isEmpty());
}

// Escape calls the callback, but this callback does not destroy the dialog, so it stays. Creating
// a second dialog replaces the first, whose deferred deletion the QPointer shows as null.
TEST_F(ProgressDialogTest, EscapeIsCancelAndANewDialogReplacesTheOld) {
    int cancels = 0;
    port.createDialog(window, ProgressDialogView{"A", "Printing..."}, [&] { ++cancels; });
    QPointer<ProgressDialog> first = port.dialog();
    QTest::keyClick(first.data(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(first->isVisible()); // it stays until its owner destroys it

    port.createDialog(window, ProgressDialogView{"B", "Loading..."}, [] {});
    EXPECT_NE(port.dialog(), first.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    port.destroyDialog();
    port.destroyDialog(); // none up: nothing
    EXPECT_EQ(port.dialog(), nullptr);
}

// A true result means a message was delivered. The loop then drains whatever Qt had queued; the
// bound of 1000 catches a port that never reports that nothing is left.
TEST_F(ProgressDialogTest, DispatchDeliversWaitingMessagesThenSaysNoneIsLeft) {
    std::vector<platform::UINT> heard;
    const platform::HWND target = platform::CreateWindowHandle(
        {0, "TARGET", "target",
         [&](platform::HWND, platform::UINT m, platform::WPARAM, platform::LPARAM) {
             heard.push_back(m);
             return platform::LRESULT{0};
         }});
    platform::PostMessage(target, 0x500, 0, 0);
    EXPECT_TRUE(port.dispatchOneMessage());
    EXPECT_EQ(heard, std::vector<platform::UINT>{0x500});
    // Whatever Qt still had waiting goes, and then nothing is left.
    int rounds = 0;
    while (port.dispatchOneMessage() && rounds < 1000) {
        ++rounds;
    }
    EXPECT_LT(rounds, 1000);
    platform::DestroyWindowHandle(target);
}

// The environment variable points help lookup at the test manual folder. QtHost installs its
// message box port when built and puts back the previous one when destroyed. The help viewer is
// gone only once deferred deletes are delivered.
TEST(QtHost, InstallsItsMessageBoxesForItsLifetimeAndClosesHelpAtItsEnd) {
    ::setenv("SONAVEL_DOCS_DIR", SONAVEL_TEST_MANUAL_DIR, 1);
    MessageBoxPort* before = &CurrentMessageBoxPort();
    {
        QtHost host;
        EXPECT_EQ(&CurrentMessageBoxPort(), &host.messageBoxes());
        EXPECT_EQ(&host.timers(), &host.timerPort());
        EXPECT_EQ(&host.progress(), &host.progressPort());

        ASSERT_TRUE(host.help().openHelp("K3MANUAL.HLP", 10200));
        platform::HelpViewer* viewer = platform::CurrentHelpViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_NE(viewer->currentTopic(), nullptr);
        EXPECT_EQ(std::filesystem::path(viewer->currentTopic()->path).filename(),
                  "sequencer-track-list.md");
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(platform::CurrentHelpViewer(), nullptr);
    EXPECT_EQ(&CurrentMessageBoxPort(), before);

    // A host whose port was replaced meanwhile leaves the other one installed.
    std::unique_ptr<ScriptedMessagePort> script;
    {
        // The scripted port is made during the host's lifetime, so the host's destruction must not
        // restore the earlier port over it.
        QtHost host;
        script = std::make_unique<ScriptedMessagePort>(); // installs itself
    }
    EXPECT_EQ(&CurrentMessageBoxPort(), script.get());
}

} // namespace
} // namespace support::ui

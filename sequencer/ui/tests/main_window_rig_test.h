#pragma once
// Shared by the main window's tests: one QApplication on the offscreen
// platform, an answerer that presses the buttons of the real message boxes
// as they come up, and a fixture with the real K3_MULTI driver on the
// virtual clock (capture device), the program started over it and its main
// window.

#include "platform/tests/offscreen_qt_env.h"
#include "sequencer/program/program.h"
#include "sequencer/program/tests/program_rig_test.h"
#include "sequencer/ui/main_window.h"
#include "sequencer/ui/main_window_menu.h"
#include "support/ui/k3_controls.h"
#include "support/ui/qt_message_box.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sequencer::ui::test {

// Polls for a modal message box (it has the text control 504) while an event
// loop runs, notes its text and presses the next scripted button; a box
// nobody expected is noted too and cancelled.
class BoxAnswerer : public QObject {
public:
    BoxAnswerer() {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    void answer(int buttonId) { answers_.push_back(buttonId); }
    std::vector<std::string> texts;
    std::vector<std::string> unexpected;

private:
    void poll() {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        auto* text = box->findChild<QLabel*>(QStringLiteral("504"));
        if (text == nullptr) {
            return;
        }
        texts.push_back(text->text().toStdString());
        auto* dialog = qobject_cast<QDialog*>(box);
        if (answers_.empty()) {
            unexpected.push_back(texts.back());
            if (dialog != nullptr) {
                dialog->done(2);
            }
            return;
        }
        const int id = answers_.front();
        answers_.pop_front();
        if (auto* button = box->findChild<QPushButton*>(QString::number(id))) {
            button->click();
        } else if (dialog != nullptr) {
            dialog->done(id);
        }
    }
    QTimer timer_;
    std::deque<int> answers_;
};

// The rig, the real message box, a started program and its window (on a
// headless host, whose window timer never fires by itself: the tests tick the
// window on the virtual clock).
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig = std::make_unique<drivers::testing::DriverRig>();
        support::SetMessageBoxPort(&boxPort);
        ProgramPorts ports;
        ports.fader = &fader;
        program = std::make_unique<SequencerProgram>(host.withFiles(files), ports);
        MainWindowOptions options;
        options.screenHeight = screenHeight;
        window = std::make_unique<MainWindow>(*program, options);
        ASSERT_EQ(program->Start(), 0);
        rig->Pump();
        // The window follows the finished start-up on its next turn.
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isVisible());
    }
    void TearDown() override {
        window.reset();
        program.reset();
        support::SetMessageBoxPort(nullptr);
        rig.reset();
    }

    // Moves the virtual clock by `periods` timer periods, ticking the window
    // after each as its timer would.
    void Run(int periods) {
        for (int i = 0; i < periods; ++i) {
            rig->Advance(kTimerPeriodMs);
            window->tick();
        }
    }
    QString Text(int id) const {
        auto* label = qobject_cast<QLabel*>(window->control(id));
        return label != nullptr ? label->text() : QString();
    }

    int screenHeight = 768;
    support::ui::QtMessageBoxPort boxPort;
    BoxAnswerer boxes;
    support::HeadlessHost host;
    sequencer::test::ScriptedFiles files;
    sequencer::test::ScriptedFader fader;
    std::unique_ptr<drivers::testing::DriverRig> rig;
    std::unique_ptr<SequencerProgram> program;
    std::unique_ptr<MainWindow> window;
};

} // namespace sequencer::ui::test

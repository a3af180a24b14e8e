// reelcrd3: the sequencer ("Sonavel Plus Reelcord") as a desktop program.
//
//     reelcrd3 [FILE]
//
// Opens FILE (a song, standard MIDI or score file) once started. main() wires
// the program logic to its windows: the main window, the dialogs, the event
// list and step recording, the file dialogs, the small shared dialogs and help.

#include "platform/help.h"
#include "platform/messages.h"
#include "sequencer/program/program.h"
#include "sequencer/ui/dialog_ports.h"
#include "sequencer/ui/dialog_view_kit.h"
#include "sequencer/ui/dialog_views.h"
#include "sequencer/ui/event_list_window.h"
#include "sequencer/ui/event_views.h"
#include "sequencer/ui/main_window.h"
#include "sequencer/ui/step_record_window.h"
#include "support/message_box.h"
#include "support/ui/dialog_views.h"
#include "support/ui/file_dialog_ports.h"
#include "support/ui/k3_controls.h"
#include "support/ui/qt_message_box.h"
#include "support/ui/small_dialogs.h"

#include <QApplication>
#include <memory>
#include <string>

namespace {

// The suite's message boxes and the shared About box.
class ReelMessageBoxes final : public support::MessageBoxPort {
public:
    int show(const support::MessageBoxView& view) override { return boxes_.show(view); }
    void showAbout(support::HWND owner, int program) override {
        support::ui::ShowAboutBox(owner, program);
    }

private:
    support::ui::QtMessageBoxPort boxes_;
};

// Help through the help viewer, the sync dialog through the shared one.
class ReelShell final : public sequencer::ui::QtShellPort {
public:
    void openHelp(std::string_view file, int context) override {
        platform::OpenHelp(file, context);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    support::ui::K3REGISTERDEFAULTS();
    support::ui::USE_K3DLL();
    ReelMessageBoxes boxes;
    support::SetMessageBoxPort(&boxes);
    support::ui::QtDialogPort dialogs;

    ReelShell shell;
    sequencer::ProgramPorts ports;
    ports.shell = &shell;
    support::ui::QtFileDialogPort files;
    ports.files = &files;
    sequencer::ui::RegisterSequencerDialogViews();
    sequencer::ui::QtFaderPort fader;
    sequencer::ui::QtMapperLauncher mapper;
    sequencer::ui::QtProgressMeterPort transportMeter;
    sequencer::ui::QtEditMeterPort editMeter;
    ports.fader = &fader;
    ports.mapper = &mapper;
    ports.transportMeter = &transportMeter;
    ports.editMeter = &editMeter;
    sequencer::ui::RegisterEventViews();

    int status = 0;
    {
        sequencer::SequencerProgram program(ports);
        sequencer::ui::MainWindow window(program);
        sequencer::ui::SetSequencerHelpWindow(program.window());
        auto* events = new sequencer::ui::EventListWindow(program);
        window.setEventListView(events);
        QObject::connect(events, &sequencer::ui::EventListWindow::changed, &window,
                         &sequencer::ui::MainWindow::refresh);
        QObject::connect(&window, &sequencer::ui::MainWindow::refreshed, events,
                         [&program, events] {
                             if (program.eventList().shown()) {
                                 events->refresh();
                             }
                         });
        sequencer::ui::StepRecordWindow stepRecord(program);
        QObject::connect(&stepRecord, &sequencer::ui::StepRecordWindow::songChanged, &window,
                         &sequencer::ui::MainWindow::refresh);
        QObject::connect(&stepRecord, &sequencer::ui::StepRecordWindow::shownChanged, &window,
                         &sequencer::ui::MainWindow::refresh);
        QObject::connect(
            &stepRecord, &sequencer::ui::StepRecordWindow::helpRequested, &window,
            [&shell](int context) { shell.openHelp(sequencer::kManualFile, context); });
        QObject::connect(&window, &sequencer::ui::MainWindow::closed, &app, &QApplication::quit);

        // Start-up reports its own failures (K3.INI, the driver, the song store).
        if (program.Start() != 0) {
            status = 1;
        } else {
            if (argc > 1) {
                program.OpenFile(argv[1]);
            }
            window.refresh();
            status = QApplication::exec();
        }
        program.End();
    }
    platform::CloseHelp();
    support::SetMessageBoxPort(nullptr);
    support::ui::UNUSE_K3DLL();
    support::ui::K3RELEASEDEFAULTS();
    return status;
}

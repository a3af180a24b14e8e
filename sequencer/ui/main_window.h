#pragma once
// The sequencer's main window (class "SV30REEL"): the transport buttons, the
// position text, the five marker buttons, the Controls group (mute, MIDI
// thru, metronome, tempo), the track list and in its place the event list,
// the File and Help buttons and the reel animation, laid out at the
// window's fixed client pixels; on a screen lower than 480 pixels the small
// layout without the bottom buttons and the reel.
//
// The window decides nothing: it shows what the SequencerProgram holds and
// hands every click, key and timer tick to it. It is the program's window
// view (the transport's displays) and shows itself at the program's start-up
// step for it. The program's 100 ms window timer (the host's, wired by main())
// calls tick(), which runs the program's timer and refreshes the displays;
// posted platform messages are delivered from the Qt event loop. Files
// dropped on the window are opened as File Open would open them (the first of
// several), once the drop has finished.
// GUI thread only.

#include "sequencer/program/program.h"
#include "sequencer/transport/transport_ports.h"

#include <QMainWindow>
#include <QPixmap>
#include <array>
#include <memory>
#include <string>

class QLabel;

namespace sequencer::ui {

class TrackListView;
class MainMenu;
class MessagePump;
class FastForwardButton;

struct MainWindowOptions {
    // The screen's height in pixels that picks the layout; 0: the primary
    // screen's.
    int screenHeight = 0;
};

class MainWindow final : public QMainWindow, public TransportView {
    Q_OBJECT
public:
    explicit MainWindow(SequencerProgram& program, MainWindowOptions options = {});
    ~MainWindow() override;

    // The event list window (another module's) shown in the track list's place
    // while the program's event list is shown; the window takes it as a child.
    void setEventListView(QWidget* view);

    bool smallScreen() const { return small_; }
    // Brings every display, the menu's states and the event list's visibility
    // in line with the program; closes the window once the program has closed.
    void refresh();
    // The program's 100 ms window timer: posted messages, the program's
    // timer, the displays. Tests call it on the virtual clock.
    void tick();
    // A command as a button or menu item sends it, then the displays follow.
    void runCommand(int id);

    SequencerProgram& program() const { return program_; }
    TrackListView* trackList() const { return list_; }
    FastForwardButton* fastForward() const { return fastForward_; }
    // The control with this id (its object name); nullptr when not created.
    QWidget* control(int id) const;
    const MainMenu& mainMenu() const { return *menu_; }
    // The reel frame shown last (-1: the resting picture).
    int reelFrame() const { return reelFrame_; }

    // ---- TransportView: the transport's displays --------------------------------------
    int currentTrack() const override;
    void showPosition(const std::string& text) override;
    void showTempo(int tempo) override;
    void redrawTrackRow(int track) override;
    void repaintTrackList() override;
    void setRunning(bool running) override;
    void setCheck(int commandId, bool on) override;
    void showReelFrame(int frame) override;

signals:
    // After every refresh: other windows of the program follow its state.
    void refreshed();
    // The window closed for good (the program agreed to end).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void placeControls();
    void startUpShown();
    void showTexts();

    SequencerProgram& program_;
    bool small_ = false;
    QWidget* client_ = nullptr;
    TrackListView* list_ = nullptr;
    QWidget* eventListSlot_ = nullptr;
    QWidget* eventListView_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* tempo_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* reel_ = nullptr;
    FastForwardButton* fastForward_ = nullptr;
    std::unique_ptr<MainMenu> menu_;
    std::unique_ptr<MessagePump> pump_;
    std::array<QPixmap, 3> reelFrames_;
    int reelFrame_ = -1;
    bool closing_ = false;
};

} // namespace sequencer::ui

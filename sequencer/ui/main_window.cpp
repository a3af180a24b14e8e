/*
 * Builds the sequencer's main window as a view over SequencerProgram: a gray client with
 * fixed-place transport buttons, position and tempo displays, marker buttons, a track list that an
 * event list can replace, check boxes, a tempo spin and, on larger screens, the bottom buttons and
 * reel picture. Controls are found again by their id as object name through control(). Clicks,
 * spins, keys and drops go to the program and are followed by refresh, which rereads the title,
 * texts, checks, enabled states, which list shows, and the menu. An application-wide event filter
 * turns accelerator keys and double clicks on the header and position into program calls, and a
 * closed program is turned into a deferred close that closeEvent lets through.
 */
#include "sequencer/ui/main_window.h"

#include "sequencer/program/program.h"
#include "sequencer/ui/main_window_controls.h"
#include "sequencer/ui/main_window_layout.h"
#include "sequencer/ui/main_window_menu.h"
#include "sequencer/ui/main_window_tips.h"
#include "sequencer/ui/track_list_view.h"
#include "sequencer/ui/transport_artwork.h"
#include "support/ui/k3_controls.h"
#include "support/ui/kit_artwork.h"
#include "support/ui/qt_message_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace sequencer::ui {
namespace {

using support::ui::K3Button;
using support::ui::K3Canvas;
using support::ui::K3CheckBox;
using support::ui::K3SETCTLBITMAP;
using support::ui::K3Spin;
using support::ui::K3Static;

const QColor kClientGray(192, 192, 192);
const QColor kFrameLight(255, 255, 255);
const QColor kFrameShadow(128, 128, 128);

// Picture buttons draw nothing but their picture.
constexpr char kPictureButtonStyle[] = "QPushButton { border: none; padding: 0; margin: 0; }";

// A 2-pixel raised frame: white on the top and left, dark gray on the bottom
// and right.
void drawRaisedFrame(QPainter& p, const QRect& r) {
    // For a 100 by 50 rectangle at the origin the outer ring runs along x = 0 and 98 and y = 0 and
    // 48, the inner one along 1 and 97 and 1 and 47.
    for (int i = 0; i < 2; ++i) {
        const QRect f = r.adjusted(i, i, -i - 1, -i - 1);
        p.setPen(kFrameLight);
        p.drawLine(f.topLeft(), f.topRight());
        p.drawLine(f.topLeft(), f.bottomLeft());
        p.setPen(kFrameShadow);
        p.drawLine(f.bottomLeft(), f.bottomRight());
        p.drawLine(f.topRight(), f.bottomRight());
    }
}

// The client area: light gray with the window's frame and the list's frame.
class ReelClient final : public QWidget {
public:
    explicit ReelClient(QWidget* parent) : QWidget(parent) {}
    // Null until the constructor sets it after buildControls; paint then draws no list frame.
    QWidget* listArea = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kClientGray);
        drawRaisedFrame(p, rect());
        if (listArea != nullptr) {
            // The list's frame sits two pixels outside the list, so it surrounds the list rather
            // than being drawn over it.
            drawRaisedFrame(p, listArea->geometry().adjusted(-2, -2, 2, 2));
        }
    }
};

// Black text (red while recording) on white: the position text and the tempo field.
void colourDisplay(QLabel* label, bool recording) {
    // The white only shows on a label that fills its background, as displayLabel sets.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, recording ? QColor(255, 0, 0) : QColor(0, 0, 0));
    label->setPalette(palette);
}

QLabel* displayLabel(int id, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    label->setAutoFillBackground(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    colourDisplay(label, false);
    return label;
}

// A kit button showing `up`, and `down` while it is held.
K3Button* pictureButton(int id, const QPixmap& up, const QPixmap& down, QWidget* parent) {
    auto* button = new K3Button(id, QString(), parent);
    button->setStyleSheet(QString::fromLatin1(kPictureButtonStyle));
    button->setFocusPolicy(Qt::NoFocus);
    K3SETCTLBITMAP(button, up);
    // The size is the picture's device-independent size, so a high-density pixmap does not make
    // the button larger.
    button->setFixedSize(up.deviceIndependentSize().toSize());
    // The button is the connections' context, so the picture swaps end with it; up and down are
    // copied into the lambdas.
    QObject::connect(button, &QPushButton::pressed, button,
                     [button, down] { K3SETCTLBITMAP(button, down); });
    QObject::connect(button, &QPushButton::released, button,
                     [button, up] { K3SETCTLBITMAP(button, up); });
    return button;
}

// The kit's own picture of a button without a transport role (1, 8-12).
QPixmap kitPicture(int id, bool pressed) {
    // Uses the kit's drawing when the kit has one for this id, else FileButtonPicture.
    if (support::ui::HasKitPicture(id)) {
        return support::ui::KitButtonPicture(id, pressed, qApp->devicePixelRatio());
    }
    return FileButtonPicture(id, pressed);
}

// The local files a drag carries, in its order.
QStringList DroppedFiles(const QMimeData* data) {
    QStringList paths;
    // A null payload or one without URLs gives an empty list; URLs that are not local files are
    // skipped.
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile());
        }
    }
    return paths;
}

int ScreenHeight(const MainWindowOptions& options) {
    // A positive screenHeight option overrides the primary screen's height; with no screen, 768 is
    // used.
    if (options.screenHeight > 0) {
        return options.screenHeight;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().height() : 768;
}

} // namespace

// small_ is fixed here from the screen height and decides which controls exist for the window's
// whole life.
MainWindow::MainWindow(SequencerProgram& program, MainWindowOptions options)
    : program_(program), small_(ScreenHeight(options) < kSmallScreenBelow),
      pump_(std::make_unique<MessagePump>()) {
    setObjectName(QString::fromLatin1(kMainWindowClass.data(), qsizetype(kMainWindowClass.size())));
    setWindowTitle(QString::fromStdString(program_.WindowTitle()));
    setAcceptDrops(true);
    setWindowIcon(QIcon(support::ui::DrawClassIcon(std::string(kMainWindowClass))));
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* client = new ReelClient(this);
    client_ = client;
    setCentralWidget(client_);
    // The first callback runs a menu command like any button; the second refreshes the program's
    // menu model and syncs the bar from it.
    menu_ = std::make_unique<MainMenu>(
        menuBar(), program_.menu(), [this](int id) { runCommand(id); },
        [this] {
            program_.RefreshMenu();
            menu_->sync(program_.menu());
        });
    // The reel pictures are only loaded where the reel area is built.
    if (!small_) {
        for (int f = 0; f < kReelFrames; ++f) {
            reelFrames_[static_cast<std::size_t>(f)] = ReelPicture(f);
        }
    }
    buildControls();
    // Set only now because buildControls creates the track list.
    client->listArea = list_;

    const int menuHeight = menuBar()->sizeHint().height();
    int clientHeight = kFullClientHeight;
    if (small_) {
        // As high as the screen: the client is what the caption and menu leave.
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // For example a 600-pixel screen, a 20-pixel caption and a 22-pixel menu leave a 558-pixel
        // client, and the window is resized to 580 including the menu.
        clientHeight = ScreenHeight(options) - caption - menuHeight;
    }
    resize(kClientWidth, clientHeight + menuHeight);
    placeControls();

    support::ui::RegisterOwnerWidget(program_.window(), this);
    program_.SetWindowView(this, [this] { startUpShown(); });
    // An application-wide filter lets eventFilter see key presses and double clicks meant for any
    // child of this window; the destructor removes it.
    qApp->installEventFilter(this);
    connect(pump_.get(), &MessagePump::delivered, this, &MainWindow::refresh);
}

MainWindow::~MainWindow() {
    // The filter goes first so no event reaches a window being taken apart; then the program and
    // the owner registry forget it.
    qApp->removeEventFilter(this);
    program_.SetWindowView(nullptr);
    support::ui::RegisterOwnerWidget(program_.window(), nullptr);
}

void MainWindow::buildControls() {
    QWidget* c = client_;
    // A canvas at the control's fixed place, showing a raised or sunken panel picture of that
    // size.
    auto frame = [c](int id, bool sunken) {
        auto* canvas = new K3Canvas(id, c);
        canvas->setGeometry(FixedPlace(id));
        K3SETCTLBITMAP(canvas, PanelPicture(FixedPlace(id).size(), sunken));
        return canvas;
    };
    frame(ctl::kTransportFrame, false);
    frame(ctl::kTransportRule, true);

    for (int id : kTransportOrder) {
        QWidget* button = nullptr;
        if (id == cmd::kFastForward) {
            fastForward_ = new FastForwardButton(c);
            connect(fastForward_, &FastForwardButton::step, this,
                    [this] { runCommand(cmd::kFastForward); });
            // On release the program gets UM_SHOWTIME with the current song position, so the
            // position display catches up with the stepping.
            connect(fastForward_, &FastForwardButton::released, this, [this] {
                program_.onMessage(UM_SHOWTIME, program_.song().songPosition, 0);
                refresh();
            });
            button = fastForward_;
        } else {
            button = pictureButton(id, TransportButtonPicture(id, false),
                                   TransportButtonPicture(id, true), c);
            connect(static_cast<QPushButton*>(button), &QPushButton::clicked, this,
                    [this, id] { runCommand(id); });
        }
        button->move(FixedPlace(id).topLeft());
    }

    auto* positionLabel =
        new K3Static(ctl::kPositionLabel, QStringLiteral("Meas : Beat : Tick"), c);
    positionLabel->setAlignment(Qt::AlignCenter);
    positionLabel->setGeometry(FixedPlace(ctl::kPositionLabel));
    position_ = displayLabel(ctl::kPositionText, QStringLiteral("0001 : 001 : 000"), c);
    position_->setGeometry(FixedPlace(ctl::kPositionText));
    position_->installEventFilter(this);

    for (int n = 0; n < 5; ++n) {
        const int id = ctl::kMarkerButton1 + n;
        // The five marker buttons, ids kMarkerButton1 to kMarkerButton1 + 4, start as 10 to 50;
        // showTexts replaces their labels from the program once it has started.
        auto* marker = new QPushButton(QString::number((n + 1) * 10), c);
        marker->setObjectName(QString::number(id));
        marker->setFocusPolicy(Qt::NoFocus);
        marker->setGeometry(FixedPlace(id));
        connect(marker, &QPushButton::clicked, this, [this, id] { runCommand(id); });
    }

    header_ = new K3Static(ctl::kListHeader,
                           QString::fromUtf8(program_.TrackListHeader().data(),
                                             qsizetype(program_.TrackListHeader().size())),
                           c);
    header_->setGeometry(FixedPlace(ctl::kListHeader));
    header_->installEventFilter(this);

    list_ = new TrackListView(program_, c);
    connect(list_, &TrackListView::trackSelected, this, [this](int track) {
        program_.SelectTrack(track);
        refresh();
    });
    // Opening the event list makes refresh hide the track list and show the event list slot and
    // Back.
    connect(list_, &TrackListView::rowDoubleClicked, this, [this] {
        program_.OpenEventList();
        refresh();
    });

    // An empty white slot with a margin-free layout; setEventListView puts a view into it and
    // refresh decides whether it shows.
    eventListSlot_ = new QWidget(c);
    eventListSlot_->setObjectName(QString::number(ctl::kEventList));
    auto* slotLayout = new QVBoxLayout(eventListSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    eventListSlot_->setAutoFillBackground(true);
    QPalette white = eventListSlot_->palette();
    white.setColor(QPalette::Window, Qt::white);
    eventListSlot_->setPalette(white);
    eventListSlot_->hide();

    auto* back = pictureButton(ctl::kBackButton, kitPicture(ctl::kBackButton, false),
                               kitPicture(ctl::kBackButton, true), c);
    connect(back, &QPushButton::clicked, this, [this] { runCommand(cmd::kBackButton); });
    back->hide();

    auto* controlsLabel = new K3Static(ctl::kControlsLabel, QStringLiteral("Controls"), c);
    controlsLabel->setGeometry(FixedPlace(ctl::kControlsLabel));
    auto* controlsFrame = new K3Canvas(ctl::kControlsFrame, c);
    // Its geometry and picture come from placeControls.
    Q_UNUSED(controlsFrame);

    const struct {
        int id;
        const char* text;
    } boxes[] = {{ctl::kMuteBox, "Mute"},
                 {ctl::kMidiThruBox, "Midi Thru"},
                 {ctl::kMetronomeBox, "Metronome"}};
    for (const auto& b : boxes) {
        auto* box = new K3CheckBox(b.id, QString::fromLatin1(b.text), c);
        box->setFocusPolicy(Qt::NoFocus);
        box->setGeometry(FixedPlace(b.id));
        // clicked fires only for the user, so refresh's setChecked does not run the command again.
        connect(box, &QCheckBox::clicked, this, [this, id = b.id] { runCommand(id); });
    }
    auto* tempoLabel = new K3Static(ctl::kTempoLabel, QStringLiteral("Tempo"), c);
    tempoLabel->setGeometry(FixedPlace(ctl::kTempoLabel));
    tempo_ = displayLabel(ctl::kTempoText, QStringLiteral("100"), c);
    tempo_->setGeometry(FixedPlace(ctl::kTempoText));
    auto* spin = new K3Spin(ctl::kTempoSpin, c);
    spin->setFocusPolicy(Qt::NoFocus);
    spin->setGeometry(FixedPlace(ctl::kTempoSpin));
    connect(spin, &K3Spin::stepped, this, [this](int direction) {
        program_.TempoSpin(direction == support::ui::kSpinUp);
        refresh();
    });

    // The bottom buttons, the controls rule and the reel exist only on a large screen; control()
    // returns null for them otherwise.
    if (!small_) {
        for (int id : kBottomOrder) {
            auto* button = pictureButton(id, kitPicture(id, false), kitPicture(id, true), c);
            connect(button, &QPushButton::clicked, this, [this, id] { runCommand(id); });
        }
        frame(ctl::kControlsRule, true);
        reel_ = new K3Static(ctl::kReelArea, QString(), c);
        reel_->setGeometry(FixedPlace(ctl::kReelArea));
        K3SETCTLBITMAP(reel_, reelFrames_[0]);
    }
    for (QWidget* child : c->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A child whose name is not a number is looked up as 0; only a non-empty tip is set.
        const std::string_view tip = ControlTip(child->objectName().toInt());
        if (!tip.empty()) {
            child->setToolTip(QString::fromUtf8(tip.data(), qsizetype(tip.size())));
        }
    }
}

void MainWindow::placeControls() {
    const MainWindowPlaces places =
        PlaceControls(small_, client_->height() > 0 ? client_->height() : kFullClientHeight);
    list_->setGeometry(places.trackList);
    eventListSlot_->setGeometry(places.eventList);
    if (QWidget* back = control(ctl::kBackButton)) {
        back->move(places.backButton.topLeft());
    }
    if (QWidget* frame = control(ctl::kControlsFrame)) {
        frame->setGeometry(places.controlsFrame);
        K3SETCTLBITMAP(frame, PanelPicture(places.controlsFrame.size(), false));
        // Lowered below its sibling controls so it stays behind them.
        frame->lower();
    }
    if (!small_) {
        for (std::size_t i = 0; i < std::size(kBottomOrder); ++i) {
            if (QWidget* button = control(kBottomOrder[i])) {
                // kBottomOrder and kBottomLeft are parallel: button i goes to x kBottomLeft[i] on
                // the common top.
                button->move(kBottomLeft[i], places.bottomButtonsTop);
            }
        }
    }
    client_->update();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    placeControls();
}

QWidget* MainWindow::control(int id) const {
    // Only direct children of the client are searched, by decimal id; a control never built gives
    // null, so callers check.
    return client_->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void MainWindow::setEventListView(QWidget* view) {
    if (eventListView_ != nullptr) {
        // The old view is only detached from the layout, not deleted.
        eventListSlot_->layout()->removeWidget(eventListView_);
    }
    eventListView_ = view;
    if (view != nullptr) {
        eventListSlot_->layout()->addWidget(view);
        view->show();
    }
    refresh();
}

void MainWindow::startUpShown() {
    // The displays are filled before show so the first paint is current; the row and focus are set
    // once the window is visible.
    refresh();
    show();
    list_->setCurrentRow(program_.currentTrack());
    list_->setFocus();
    // Start-up goes on with the driver check and the song store; the displays
    // and the menu follow once it has finished.
    QTimer::singleShot(0, this, &MainWindow::refresh);
}

// ---- What the window shows -------------------------------------------------------------

void MainWindow::showTexts() {
    setWindowTitle(QString::fromStdString(program_.WindowTitle()));
    const bool recording = program_.recording();
    position_->setText(QString::fromStdString(program_.PositionText()));
    tempo_->setText(QString::fromStdString(program_.TempoText()));
    colourDisplay(position_, recording);
    colourDisplay(tempo_, recording);
    for (int n = 0; n < 5; ++n) {
        if (auto* marker = qobject_cast<QPushButton*>(control(ctl::kMarkerButton1 + n))) {
            marker->setText(QString::fromStdString(program_.MarkerButtonText(n + 1)));
        }
    }
}

void MainWindow::refresh() {
    if (program_.closed()) {
        // closing_ keeps repeated refreshes from queueing more than one close; the close is
        // deferred so it does not run inside the caller's refresh.
        if (isVisible() && !closing_) {
            closing_ = true;
            QTimer::singleShot(0, this, [this] { close(); });
        }
        return;
    }
    if (program_.started()) {
        showTexts();
    }
    const MenuModel& menu = program_.menu();
    const struct {
        int id;
        bool on;
    } checks[] = {{ctl::kMuteBox, program_.muteBox()},
                  {ctl::kMidiThruBox, menu.checked(cmd::kMidiThru)},
                  {ctl::kMetronomeBox, menu.checked(cmd::kMetronome)}};
    for (const auto& c : checks) {
        if (auto* box = qobject_cast<QCheckBox*>(control(c.id))) {
            box->setChecked(c.on);
        }
    }
    for (int id : {cmd::kPlay, cmd::kRecord}) {
        if (QWidget* button = control(id)) {
            button->setEnabled(program_.playEnabled());
        }
    }
    const bool events = program_.eventList().shown();
    list_->setVisible(!events);
    eventListSlot_->setVisible(events);
    // The header names the columns of what the list shows: the tracks, or the
    // events of one track.
    const std::string header =
        events ? program_.eventList().header() : std::string(program_.TrackListHeader());
    header_->setText(QString::fromStdString(header));
    if (QWidget* back = control(ctl::kBackButton)) {
        back->setVisible(events);
    }
    if (list_->currentRow() != program_.currentTrack()) {
        // The blocker keeps the list's signals from reaching the program while its row is set from
        // the program.
        const QSignalBlocker quiet(list_);
        list_->setCurrentRow(program_.currentTrack());
    }
    list_->redrawAll();
    menu_->sync(menu);
    // The step-record window holds the main window while it is up.
    setEnabled(program_.stepRecord().mainEnabled());
    // Emitted last, after every display and the menu have been updated.
    emit refreshed();
}

void MainWindow::tick() {
    // Queued messages are delivered before the program's timer work, and the window is redrawn
    // after both.
    pump_->pump();
    program_.onTimer();
    refresh();
}

void MainWindow::runCommand(int id) {
    program_.Command(id);
    refresh();
}

// ---- The transport's displays ------------------------------------------------------------

int MainWindow::currentTrack() const {
    return program_.currentTrack();
}

void MainWindow::showPosition(const std::string& text) {
    position_->setText(QString::fromStdString(text));
}

// The tempo argument is not used; the text comes from the program.
void MainWindow::showTempo(int) {
    tempo_->setText(QString::fromStdString(program_.TempoText()));
}

void MainWindow::redrawTrackRow(int track) {
    list_->redrawRow(track);
}

void MainWindow::repaintTrackList() {
    list_->redrawAll();
}

// The running flag is not used; the colours follow whether the program is recording.
void MainWindow::setRunning(bool) {
    colourDisplay(position_, program_.recording());
    colourDisplay(tempo_, program_.recording());
    menu_->sync(program_.menu());
}

void MainWindow::setCheck(int commandId, bool on) {
    if (auto* box = qobject_cast<QCheckBox*>(control(commandId))) {
        box->setChecked(on);
    }
    // Either the check box or the menu action may be absent; each is set only when found.
    if (QAction* action = menu_->action(commandId)) {
        action->setChecked(on);
    }
}

void MainWindow::showReelFrame(int frame) {
    // Ignored on a small screen, where there is no reel, and for a frame outside 0 to kReelFrames
    // - 1.
    if (reel_ == nullptr || frame < 0 || frame >= kReelFrames) {
        return;
    }
    reelFrame_ = frame;
    K3SETCTLBITMAP(reel_, reelFrames_[static_cast<std::size_t>(frame)]);
}

// ---- Input and close -------------------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for widgets of other windows, such as dialogs, pass through untouched.
    if (widget == nullptr || widget->window() != this) {
        return QMainWindow::eventFilter(watched, event);
    }
    // Accelerators only act when no modal dialog is up and the window is enabled.
    if (event->type() == QEvent::KeyPress && QApplication::activeModalWidget() == nullptr &&
        isEnabled()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        const std::string name = AcceleratorKeyName(key->key());
        const bool shift = (mods & Qt::ShiftModifier) != 0;
        const bool ctrl = (mods & Qt::ControlModifier) != 0;
        // Only keys without Alt that name a menu command are taken; the event is then consumed so
        // the focused child does not handle it too.
        if (!name.empty() && (mods & Qt::AltModifier) == 0 &&
            MenuModel::CommandForKey(name, shift, ctrl) != 0) {
            program_.Key(name, shift, ctrl);
            refresh();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == header_) {
            program_.DoubleClickHeader();
            refresh();
            return true;
        }
        if (watched == position_) {
            program_.DoubleClickPosition();
            refresh();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) {
        // The drag is accepted only if it carries at least one local file.
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedFiles(event->mimeData());
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // Opening may ask to save the old song: the box comes up after the drop
    // has finished, not inside the drag's own event handling.
    QTimer::singleShot(0, this, [this, path = paths.front().toStdString()] {
        // Only the first dropped file is opened; its path is copied into the lambda.
        program_.OpenFile(path);
        refresh();
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close goes through when the program has already closed or agrees now; Close is not asked
    // once closed() is true.
    if (program_.closed() || program_.Close()) {
        event->accept();
        emit closed();
        return;
    }
    // A refused close clears closing_, so a later refresh that finds the program closed can
    // schedule the close again.
    closing_ = false;
    event->ignore();
}

} // namespace sequencer::ui

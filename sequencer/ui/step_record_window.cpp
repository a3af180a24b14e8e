#include "sequencer/ui/step_record_window.h"

#include "sequencer/program/program.h"
#include "sequencer/program/step_record.h"
#include "support/ui/k3_controls.h"
#include "support/ui/qt_message_box.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <array>

namespace sequencer::ui {
namespace {

using support::ui::K3Button;
using support::ui::K3Canvas;
using support::ui::K3RadioButton;
using support::ui::K3Spin;
using support::ui::K3Static;

struct Place {
    int id;
    int x, y, width, height;
};

constexpr std::array<Place, 4> kFrames = {Place{801, 15, 4, 121, 63}, Place{802, 15, 72, 121, 100},
                                          Place{803, 15, 142, 121, 3}, Place{804, 0, 180, 155, 3}};
constexpr std::array<Place, 4> kSpins = {Place{807, 89, 18, 3, 12}, Place{808, 57, 48, 3, 12},
                                         Place{809, 83, 48, 3, 12}, Place{810, 109, 48, 3, 12}};
constexpr std::array<Place, 4> kFields = {Place{811, 58, 18, 30, 12}, Place{812, 35, 48, 21, 12},
                                          Place{813, 64, 48, 18, 12}, Place{814, 90, 48, 18, 12}};
constexpr std::array<const char*, 8> kButtonTexts = {
    "Thirty Second Note", "Sixteenth Note", "Eight Note", "Quarter Note",
    "Half Note",          "Whole Notes",    "Triplet",    "Dotted Note"};

// The controls that take the window's keys.
constexpr std::array<int, 14> kKeyedControls = {811, 812, 813, 814, 815, 816, 817,
                                                818, 819, 820, 821, 822, 1,   8};

support::NumberField& FieldOf(StepRecord& model, int id) {
    switch (id) {
    case StepRecord::kMeasureId:
        return model.measure;
    case StepRecord::kBeatId:
        return model.beat;
    case StepRecord::kTickId:
        return model.tick;
    default:
        return model.step;
    }
}

} // namespace

StepRecordWindow::StepRecordWindow(SequencerProgram& program)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      program_(program), base_(DialogBaseUnits(font())) {
    setObjectName(QString::fromLatin1(kStepRecordClass.data(),
                                      static_cast<qsizetype>(kStepRecordClass.size())));
    setWindowTitle(QString::fromLatin1(kStepRecordCaption.data(),
                                       static_cast<qsizetype>(kStepRecordCaption.size())));
    build();
    program_.stepRecord().setObserver([this] { follow(); });
    refresh();
}

StepRecordWindow::~StepRecordWindow() {
    program_.stepRecord().setObserver({});
}

QSize StepRecordWindow::DialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize((letters / 26 + 1) / 2, metrics.height());
}

QRect StepRecordWindow::toPixels(int x, int y, int width, int height) const {
    const int bw = base_.width();
    const int bh = base_.height();
    return QRect(x * bw / 4, y * bh / 8, width * bw / 4, height * bh / 8);
}

QWidget* StepRecordWindow::control(int id) const {
    return findChild<QWidget*>(QString::number(id));
}

void StepRecordWindow::build() {
    StepRecord& model = program_.stepRecord();
    const QRect window = toPixels(kLeft, kTop, kWidth, kHeight);
    move(window.topLeft());
    setFixedSize(window.size());

    for (const Place& p : kFrames) {
        auto* frame = new K3Canvas(p.id, this);
        frame->setGeometry(toPixels(p.x, p.y, p.width, p.height));
        support::ui::K3SETCTLBRUSH(frame, QColor(192, 192, 192));
    }
    (new K3Static(805, QStringLiteral("Size Of Step In Ticks"), this))
        ->setGeometry(toPixels(25, 9, 100, 9));
    (new K3Static(806, QStringLiteral("Current Time"), this))
        ->setGeometry(toPixels(25, 36, 100, 9));
    for (const Place& p : kSpins) {
        auto* spin = new K3Spin(p.id, this);
        spin->setGeometry(toPixels(p.x, p.y, p.width, p.height));
        // The arrows step; the keyboard stays with the fields.
        spin->setFocusPolicy(Qt::NoFocus);
        connect(spin, &K3Spin::stepped, this, [this, id = p.id](int direction) {
            program_.stepRecord().Spin(id, direction == support::ui::kSpinUp);
            refresh();
        });
    }
    for (const Place& p : kFields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(p.id));
        edit->setGeometry(toPixels(p.x, p.y, p.width, p.height));
        support::NumberField& field = FieldOf(model, p.id);
        connect(edit, &QLineEdit::textEdited, this,
                [&field](const QString& text) { field.text = text.toStdString(); });
    }
    for (int i = 0; i < static_cast<int>(kButtonTexts.size()); ++i) {
        const int id = StepRecord::kFirstValueButton + i;
        auto* radio = new K3RadioButton(id, QString::fromLatin1(kButtonTexts[i]), this);
        // 20,77 to 20,127 ten apart; the modifiers at 20,147 and 20,157.
        const int y = i < 6 ? 77 + 10 * i : 147 + 10 * (i - 6);
        radio->setGeometry(toPixels(20, y, 90, 12));
        // The model decides which are on: the modifiers can be turned off
        // and exclude each other, which an exclusive group cannot do.
        radio->setAutoExclusive(false);
        connect(radio, &QRadioButton::clicked, this, [this, id] {
            program_.stepRecord().Click(id);
            refresh();
        });
    }
    auto* ok = new K3Button(StepRecord::kOkButton, QStringLiteral("&OK"), this);
    ok->setGeometry(toPixels(30, 190, 45, 18));
    connect(ok, &QPushButton::clicked, this,
            [this] { program_.stepRecord().Click(StepRecord::kOkButton); });
    auto* help = new K3Button(StepRecord::kHelpButton, QStringLiteral("&Help"), this);
    help->setGeometry(toPixels(90, 190, 45, 18));
    connect(help, &QPushButton::clicked, this,
            [this] { emit helpRequested(kStepRecordHelpContext); });

    for (int id : kKeyedControls) {
        if (QWidget* c = control(id)) {
            c->installEventFilter(this);
        }
    }
}

void StepRecordWindow::refresh() {
    StepRecord& model = program_.stepRecord();
    for (const Place& p : kFields) {
        auto* edit = static_cast<QLineEdit*>(control(p.id));
        const QString text = QString::fromStdString(FieldOf(model, p.id).text);
        if (edit->text() != text) {
            edit->setText(text);
        }
    }
    for (int i = 0; i < 6; ++i) {
        const int id = StepRecord::kFirstValueButton + i;
        static_cast<QRadioButton*>(control(id))->setChecked(id == model.noteValueButton());
    }
    static_cast<QRadioButton*>(control(StepRecord::kTripletButton))
        ->setChecked(model.modifier() == StepRecord::Modifier::Triplet);
    static_cast<QRadioButton*>(control(StepRecord::kDottedButton))
        ->setChecked(model.modifier() == StepRecord::Modifier::Dotted);
}

void StepRecordWindow::follow() {
    StepRecord& model = program_.stepRecord();
    refresh();
    if (model.shown() && !isVisible()) {
        if (model.window() != 0) {
            // Boxes about this window's failures are modal over it.
            support::ui::RegisterOwnerWidget(model.window(), this);
        }
        show();
        raise();
        activateWindow();
        control(StepRecord::kStepId)->setFocus(Qt::OtherFocusReason);
        emit shownChanged(true);
    } else if (!model.shown() && isVisible()) {
        hide();
        emit shownChanged(false);
        emit songChanged();
    } else if (model.shown()) {
        emit songChanged();
    }
}

bool StepRecordWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
    bool shift = (key->modifiers() & Qt::ShiftModifier) != 0;
    StepKey which = StepKey::Other;
    switch (key->key()) {
    case Qt::Key_Tab:
        which = StepKey::Tab;
        break;
    case Qt::Key_Backtab:
        which = StepKey::Tab;
        shift = true;
        break;
    case Qt::Key_Space:
        which = StepKey::Space;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        which = StepKey::Enter;
        break;
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
    case Qt::Key_F5:
        if (ctrl) {
            which =
                static_cast<StepKey>(static_cast<int>(StepKey::CtrlF1) + key->key() - Qt::Key_F1);
        }
        break;
    default:
        break;
    }
    if (which == StepKey::Other) {
        return QWidget::eventFilter(watched, event);
    }
    const bool alwaysOurs =
        which == StepKey::Tab || which == StepKey::Space || which == StepKey::Enter;
    if (event->type() == QEvent::ShortcutOverride) {
        // The keys are the window's, whatever shortcuts the program has.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        return alwaysOurs;
    }
    StepRecord& model = program_.stepRecord();
    model.setFocus(support::ui::ControlId(static_cast<QWidget*>(watched)));
    if (!model.Key(which, shift)) {
        return false;
    }
    refresh();
    if (QWidget* next = control(model.focus()); next != nullptr && !next->hasFocus()) {
        next->setFocus(which == StepKey::Tab ? (shift ? Qt::BacktabFocusReason : Qt::TabFocusReason)
                                             : Qt::OtherFocusReason);
    }
    if (which != StepKey::Tab && which != StepKey::Enter) {
        emit songChanged();
    }
    return true;
}

void StepRecordWindow::closeEvent(QCloseEvent* event) {
    // No close box; a close from the system is taken as OK, which gives the
    // main window its input back.
    if (program_.stepRecord().shown()) {
        program_.stepRecord().Click(StepRecord::kOkButton);
    }
    event->accept();
}

} // namespace sequencer::ui

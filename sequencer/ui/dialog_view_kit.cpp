/*
 * Implements the pieces the sequencer's dialog views share. ViewDialog keeps, per place key, where
 * a dialog was closed in a process-wide map, restores that place on show and pulls the frame back
 * onto the screen's available area. The Bind helpers tie Qt controls to model fields by reference
 * and name each control by its decimal id, so that focusControl can find it.
 */
#include "sequencer/ui/dialog_view_kit.h"

#include "platform/messages.h"
#include "sequencer/edit/range_dialog.h"
#include "sequencer/program/program.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <map>

namespace sequencer::ui {
namespace {

// Each ViewDialog's Help handler reads this when Help is pressed, so a window set after the dialog
// was built is still used.
platform::HWND g_helpWindow = 0;

std::map<int, QPoint>& Places() {
    // This is a function-local static, built on first use. It holds positions for the rest of the
    // program unless ForgetPlaces clears it.
    static std::map<int, QPoint> places;
    return places;
}

} // namespace

void SetSequencerHelpWindow(platform::HWND window) {
    g_helpWindow = window;
}

platform::HWND SequencerHelpWindow() {
    return g_helpWindow;
}

QString ViewText(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

ViewDialog::ViewDialog(QWidget* owner, int templateId, int placeKey)
    : K3Dialog(owner, templateId), placeKey_(placeKey) {
    connect(this, &K3Dialog::helpRequested, this, [] {
        if (g_helpWindow != 0) {
            platform::PostMessage(g_helpWindow, UM_HELPREQUEST, 0, 0);
        }
    });
}

void ViewDialog::ForgetPlaces() {
    Places().clear();
}

void ViewDialog::showEvent(QShowEvent* event) {
    K3Dialog::showEvent(event); // centred
    // Key 0 means the place is not remembered. Otherwise a stored place replaces the centred
    // position.
    if (placeKey_ != 0) {
        if (auto found = Places().find(placeKey_); found != Places().end()) {
            move(found->second);
        }
    }
    keepOnScreen();
}

void ViewDialog::keepOnScreen() {
    // A dialog taller than the main window, centred over a window near the
    // screen's edge (or left there last time), would reach past it: it moves
    // back in, its top-left corner first when it is larger than the screen.
    const QScreen* on = QGuiApplication::screenAt(frameGeometry().center());
    // When the frame's centre lies on no screen, the owner's screen is used, or else the dialog's
    // own.
    if (on == nullptr) {
        on = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    }
    if (on == nullptr) {
        return;
    }
    const QRect area = on->availableGeometry();
    const QRect frame = frameGeometry();
    // Clamps the left edge into [area.left, area.right + 1 - width]; std::max comes last, so the
    // left edge wins when the dialog is wider than the area. Example: area 0-1919 and a frame 600
    // wide at left 1500 give min(1500, 1320) = 1320, a shift of 180 px left.
    const int left =
        std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (left != frame.left() || top != frame.top()) {
        // frameGeometry includes the window frame while move() sets pos(), so the shift is applied
        // as a delta to pos().
        move(pos() + QPoint(left - frame.left(), top - frame.top()));
    }
}

void ViewDialog::done(int result) {
    if (placeKey_ != 0 && isVisible()) {
        Places()[placeKey_] = pos();
    }
    K3Dialog::done(result);
}

void ViewDialog::addOkCancelHelp(QBoxLayout* column, std::function<support::DialogCheck()> check,
                                 const int* focus) {
    auto* row = new QHBoxLayout;
    support::ui::K3Button* ok = addButton(1, QStringLiteral("&Ok"), false);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    row->addWidget(ok);
    row->addWidget(addButton(2, QStringLiteral("&Cancel"), false));
    row->addWidget(addButton(support::ui::kHelpButtonId, QStringLiteral("&Help"), false));
    column->addLayout(row);
    // check is moved into the handler, but focus is kept as a pointer, so the int it points to
    // must outlive the dialog.
    connect(this, &K3Dialog::buttonPressed, this, [this, check = std::move(check), focus](int id) {
        if (id == 2) {
            reject();
            return;
        }
        if (id != 1) {
            return;
        }
        // The guarded pointer lets the handler stop if the dialog was deleted while check() ran.
        QPointer<ViewDialog> self(this);
        const support::DialogCheck result = check();
        if (self.isNull()) {
            return;
        }
        switch (result) {
        case support::DialogCheck::Accepted:
            done(1);
            break;
        case support::DialogCheck::Failed:
            done(2);
            break;
        case support::DialogCheck::Rejected:
            if (focus != nullptr) {
                focusControl(*focus);
            }
            break;
        }
    });
}

void ViewDialog::focusControl(int id) {
    // Finds the control by the object name that BindText and BindScroll set from its id. An
    // unknown id does nothing.
    if (auto* w = findChild<QWidget*>(QString::number(id))) {
        w->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->selectAll();
        }
    }
}

QLineEdit* BindText(QWidget* parent, int id, std::string& text) {
    auto* edit = new QLineEdit(ViewText(text), parent);
    edit->setObjectName(QString::number(id));
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [&text](const QString& now) { text = now.toStdString(); });
    return edit;
}

support::ui::K3Spin* BindSpin(QWidget* parent, int spinId, int fieldId, QLineEdit* field,
                              const std::string& text, std::function<void(bool)> step) {
    auto* spin = new support::ui::K3Spin(spinId, parent);
    // When the model addresses the spin by the field's id, the ".spin" suffix keeps the spin and
    // the edit from sharing one object name.
    if (spinId == fieldId) {
        spin->setObjectName(QString::number(fieldId) + QStringLiteral(".spin"));
    }
    QObject::connect(spin, &support::ui::K3Spin::stepped, field,
                     [field, &text, step = std::move(step)](int direction) {
                         step(direction == support::ui::kSpinUp);
                         // The text is shown again after step because the model may have changed
                         // it. setText then fires textChanged, and BindText's handler writes the
                         // same text back.
                         field->setText(ViewText(text));
                     });
    return spin;
}

QLineEdit* AddNumberRow(QWidget* parent, QGridLayout* grid, int row, const QString& label,
                        std::string& text, int fieldId, int spinId,
                        std::function<void(bool)> step) {
    QLineEdit* field = BindText(parent, fieldId, text);
    field->setMaximumWidth(80);
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(field);
    grid->addWidget(caption, row, 0);
    grid->addWidget(field, row, 1);
    grid->addWidget(BindSpin(parent, spinId, fieldId, field, text, std::move(step)), row, 2);
    return field;
}

QScrollBar* BindScroll(QWidget* parent, ScrollField& field, int pageStep,
                       std::function<void()> shown) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(QString::number(field.id));
    bar->setRange(field.minimum, field.maximum);
    bar->setSingleStep(1);
    bar->setPageStep(pageStep);
    bar->setValue(field.position);
    bar->setMinimumWidth(140);
    QObject::connect(bar, &QScrollBar::valueChanged, bar,
                     [bar, &field, shown = std::move(shown)](int position) {
                         // If Set changes the position, the bar is set back, which re-enters this
                         // handler once with the field's own value. In that case shown() runs
                         // twice.
                         field.Set(position);
                         if (bar->value() != field.position) {
                             bar->setValue(field.position);
                         }
                         shown();
                     });
    return bar;
}

} // namespace sequencer::ui

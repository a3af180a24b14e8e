/*
 * Builds the Qt face of an EventDialog model and keeps the two in step. The constructor lays out
 * the time edits and spins, the six kind buttons, the bar rows and the button row, and connects
 * each control to a model call. refresh then copies the model's field texts, chosen kind, and bar
 * ranges, values, labels and visibility back onto the widgets, finding each widget by the object
 * name Id gives its id. The last place a dialog of this kind was hidden at is kept in file scope
 * for the next one shown.
 */
#include "sequencer/ui/event_dialog_view.h"

#include "sequencer/program/event_list_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>
#include <optional>

namespace sequencer::ui {
namespace {

using support::ui::K3RadioButton;
using support::ui::K3Spin;
using support::ui::K3Static;

// Index i labels the kind button with id kFirstKindButton + i; the grid puts it at row i % 3,
// column i / 3, so "Channel after touch" (i = 4) lands at row 1, column 1.
constexpr std::array<const char*, 6> kKindTexts = {
    "Note on",        "Note after touch",    "Control change",
    "Program change", "Channel after touch", "Pitch wheel"};

// Ties a model bar id to the ids of the label and number beside it; kBars lists the rows in their
// grid order.
struct BarRow {
    int bar, label, value;
};
constexpr std::array<BarRow, 4> kBars = {
    BarRow{EventDialog::kChannelBar, EventDialogView::kChannelLabel,
           EventDialogView::kChannelValue},
    BarRow{EventDialog::kValueBar, EventDialogView::kValueLabel, EventDialogView::kValueValue},
    BarRow{EventDialog::kSecondBar, EventDialogView::kSecondLabel, EventDialogView::kSecondValue},
    BarRow{EventDialog::kDurationBar, EventDialogView::kDurationLabel,
           EventDialogView::kDurationValue}};

// Where the user last left the dialog, for the next time it opens.
std::optional<QPoint> g_lastPosition;

// The decimal text of a control id, used as object name so findChild can look the widget up again:
// Id(416) gives "416".
QString Id(int id) {
    return QString::number(id);
}

} // namespace

EventDialogView::EventDialogView(EventDialog& model, QWidget* owner)
    : K3Dialog(owner, EventDialog::kDialogId), model_(model) {
    // The caption is converted with its explicit size, so it need not end in a null.
    setWindowTitle(
        QString::fromUtf8(model.caption().data(), static_cast<qsizetype>(model.caption().size())));
    auto* column = new QVBoxLayout(this);

    // The time: measure, beat and tick, each with its spin.
    column->addWidget(new QLabel(QStringLiteral("Meas : Beat : Tick"), this));
    auto* time = new QHBoxLayout;
    for (support::NumberField* field : {&model_.measure, &model_.beat, &model_.tick}) {
        // A colon goes before the beat and tick edits only, giving edit, spin, colon, edit, spin,
        // colon, edit, spin.
        if (field != &model_.measure) {
            time->addWidget(new QLabel(QStringLiteral(":"), this));
        }
        auto* edit = new QLineEdit(this);
        edit->setObjectName(Id(field->id));
        // textEdited fires only for the user's typing, not for refresh's setText, so reloading the
        // edits never writes back into the model.
        connect(edit, &QLineEdit::textEdited, this,
                [field](const QString& text) { field->text = text.toStdString(); });
        time->addWidget(edit);
        auto* spin = new K3Spin(field->spinId, this);
        connect(spin, &K3Spin::stepped, this, [this, field](int direction) {
            model_.Spin(field->spinId, direction == support::ui::kSpinUp);
            refresh();
        });
        time->addWidget(spin);
    }
    column->addLayout(time);

    // The kind.
    auto* kinds = new QGridLayout;
    for (std::size_t i = 0; i < kKindTexts.size(); ++i) {
        const int id = EventDialog::kFirstKindButton + static_cast<int>(i);
        auto* radio = new K3RadioButton(id, QString::fromLatin1(kKindTexts[i]), this);
        connect(radio, &QRadioButton::clicked, this, [this, id] {
            // The model decides the kind; refresh then sets every radio's checked state and the
            // bars' visibility from it.
            model_.ChooseKind(id);
            refresh();
        });
        kinds->addWidget(radio, static_cast<int>(i % 3), static_cast<int>(i / 3));
    }
    column->addLayout(kinds);

    // The bars, each with its label and the number it stands at.
    auto* bars = new QGridLayout;
    for (std::size_t row = 0; row < kBars.size(); ++row) {
        const BarRow& b = kBars[row];
        auto* label = new K3Static(b.label, QString(), this);
        auto* bar = new QScrollBar(Qt::Horizontal, this);
        bar->setObjectName(Id(b.bar));
        bar->setSingleStep(1);
        // Qt applies these steps to the slider position before actionTriggered; barAction then
        // replaces that position with the model's value.
        bar->setPageStep(12);
        bar->setMinimumWidth(200);
        auto* value = new K3Static(b.value, QString(), this);
        value->setMinimumWidth(60);
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, id = b.bar, bar](int action) { barAction(id, bar, action); });
        bars->addWidget(label, static_cast<int>(row), 0);
        bars->addWidget(bar, static_cast<int>(row), 1);
        bars->addWidget(value, static_cast<int>(row), 2);
    }
    column->addLayout(bars);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton(kOkId, QStringLiteral("&OK"), false));
    buttons->addWidget(addButton(EventDialog::kDeleteButton, QStringLiteral("&Delete"), false));
    buttons->addWidget(addButton(kCancelId, QStringLiteral("&Cancel"), false));
    buttons->addWidget(addButton(support::ui::kHelpButtonId, QStringLiteral("&Help"), false));
    column->addLayout(buttons);
    // Every button of the row arrives in pressed; the Help id falls to its default branch there.
    connect(this, &K3Dialog::buttonPressed, this, &EventDialogView::pressed);

    refresh();
}

void EventDialogView::refresh() {
    for (support::NumberField* field : {&model_.measure, &model_.beat, &model_.tick}) {
        if (auto* edit = findChild<QLineEdit*>(Id(field->id))) {
            edit->setText(QString::fromStdString(field->text));
        }
    }
    for (int i = 0; i < static_cast<int>(kKindTexts.size()); ++i) {
        const int id = EventDialog::kFirstKindButton + i;
        if (auto* radio = findChild<QRadioButton*>(Id(id))) {
            radio->setChecked(id == model_.kindButton());
        }
    }
    for (const BarRow& b : kBars) {
        const EventDialog::Bar& held = model_.bar(b.bar);
        auto* bar = findChild<QScrollBar*>(Id(b.bar));
        auto* label = findChild<QLabel*>(Id(b.label));
        auto* value = findChild<QLabel*>(Id(b.value));
        // The range goes in before the value because QScrollBar clamps a value to its current
        // range, so a held.value outside the old range would be cut off.
        bar->setRange(held.minimum, held.maximum);
        bar->setValue(held.value);
        label->setText(QString::fromStdString(held.label));
        value->setText(QString::fromStdString(model_.ValueText(b.bar)));
        // A hidden bar hides its whole row: bar, label and number together.
        for (QWidget* w : {static_cast<QWidget*>(bar), static_cast<QWidget*>(label),
                           static_cast<QWidget*>(value)}) {
            w->setVisible(held.visible);
        }
    }
}

// Turns a Qt slider action into the model's ScrollAction for bar barId; a thumb drag also passes
// the position the slider was moved to.
void EventDialogView::barAction(int barId, QScrollBar* bar, int action) {
    using A = EventDialog::ScrollAction;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        model_.Scroll(barId, A::LineUp);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        model_.Scroll(barId, A::LineDown);
        break;
    case QAbstractSlider::SliderPageStepSub:
        model_.Scroll(barId, A::PageUp);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        model_.Scroll(barId, A::PageDown);
        break;
    case QAbstractSlider::SliderToMinimum:
        model_.Scroll(barId, A::Top);
        break;
    case QAbstractSlider::SliderToMaximum:
        model_.Scroll(barId, A::Bottom);
        break;
    case QAbstractSlider::SliderMove:
        model_.Scroll(barId, A::Thumb, bar->sliderPosition());
        break;
    default:
        return;
    }
    // Qt applies the position set here once the action is over.
    bar->setSliderPosition(model_.bar(barId).value);
    // Only the number beside the bar that moved is rewritten; the other rows keep their text.
    for (const BarRow& b : kBars) {
        if (b.bar == barId) {
            findChild<QLabel*>(Id(b.value))
                ->setText(QString::fromStdString(model_.ValueText(barId)));
        }
    }
}

void EventDialogView::pressed(int id) {
    switch (id) {
    case kOkId:
        // Accepted ends the dialog with 1, Failed with 2, and Rejected keeps it open for another
        // try.
        switch (model_.ok()) {
        case support::DialogCheck::Accepted:
            done(kOkId);
            break;
        case support::DialogCheck::Failed:
            // The list reports the page failure once the dialog is gone.
            done(kCancelId);
            break;
        case support::DialogCheck::Rejected:
            break;
        }
        break;
    case EventDialog::kDeleteButton:
        // The result of ok() is not looked at here; the dialog ends with 1 either way.
        model_.Delete();
        model_.ok();
        done(kOkId);
        break;
    case kCancelId:
        done(kCancelId);
        break;
    default:
        break;
    }
}

void EventDialogView::showEvent(QShowEvent* event) {
    K3Dialog::showEvent(event);
    // The first showing keeps Qt's own placement; later ones go back where the last event dialog
    // was hidden.
    if (g_lastPosition) {
        move(*g_lastPosition);
    }
}

void EventDialogView::hideEvent(QHideEvent* event) {
    // The position is read before the base class hides the dialog. It lives in this file's
    // anonymous namespace, so every event dialog shares it but the event filter dialog does not.
    g_lastPosition = pos();
    K3Dialog::hideEvent(event);
}

std::unique_ptr<support::ui::K3Dialog> MakeEventDialogView(support::DialogModel& model,
                                                           QWidget* owner) {
    auto* dialog = dynamic_cast<EventDialog*>(&model);
    // A model that is not an EventDialog gets no view, so the view is only built over the right
    // model type.
    if (dialog == nullptr) {
        return nullptr;
    }
    return std::make_unique<EventDialogView>(*dialog, owner);
}

} // namespace sequencer::ui

/*
 * Builds the views of the Quantize, Length and Paste settings dialogs. Each view takes its
 * starting state from the model and writes every change straight back into the model's fields
 * through captured references. Each view closes through addOkCancelHelp, which runs the model's
 * ok(). Of the three, only the Length view gets a place key, so it alone reopens where it was last
 * left.
 */
#include "sequencer/ui/edit_dialog_views.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace sequencer::ui {
namespace {

using support::ui::K3CheckBox;
using support::ui::K3RadioButton;
using support::ui::K3Static;

} // namespace

std::unique_ptr<support::ui::K3Dialog> MakeQuantizeView(QuantizeDialog& model, QWidget* owner) {
    auto view = std::make_unique<ViewDialog>(owner, QuantizeDialog::kDialogId);
    ViewDialog* d = view.get();
    d->setWindowTitle(QStringLiteral("Quantize"));

    auto* resolution = new QGroupBox(QStringLiteral("Resolution"), d);
    auto* radios = new QGridLayout(resolution);
    auto* group = new QButtonGroup(d);
    const char* names[] = {"&Whole",  "&Half",      "&Quarter",
                           "&Eighth", "&Sixteenth", "Thirty-&Second"};
    for (int i = 0; i < 6; ++i) {
        const int id = QuantizeDialog::kWholeId + i;
        auto* radio = new K3RadioButton(id, QString::fromLatin1(names[i]), resolution);
        // Only the radio whose id equals checkedRadio starts checked. If no id matches, none is
        // checked.
        radio->setChecked(model.checkedRadio == id);
        group->addButton(radio, id);
        // i % 3 gives the row and i / 3 the column. Example: Whole, Half and Quarter (i 0-2) fill
        // column 0, and Eighth to Thirty-Second (i 3-5) fill column 1.
        radios->addWidget(radio, i % 3, i / 3);
    }
    // The button group makes the radios exclusive and reports the clicked id, which becomes
    // checkedRadio.
    QObject::connect(group, &QButtonGroup::idClicked, d,
                     [&model](int id) { model.checkedRadio = id; });

    auto* triplet = new K3CheckBox(QuantizeDialog::kTripletId, QStringLiteral("&Triplet"), d);
    auto* endings =
        new K3CheckBox(QuantizeDialog::kEndingsId, QStringLiteral("Quantize note &endings"), d);
    triplet->setChecked(model.triplet);
    endings->setChecked(model.endings);
    QObject::connect(triplet, &QCheckBox::toggled, d, [&model](bool on) { model.triplet = on; });
    QObject::connect(endings, &QCheckBox::toggled, d, [&model](bool on) { model.endings = on; });

    // The label starts with windowText(), and BindScroll's callback refreshes it after each move
    // of the bar.
    auto* value = new K3Static(QuantizeDialog::kWindowTextId, ViewText(model.windowText()), d);
    value->setMinimumWidth(30);
    QScrollBar* window =
        BindScroll(d, model.window, QuantizeDialog::kWindowPageStep,
                   [value, &model] { value->setText(ViewText(model.windowText())); });
    auto* windowRow = new QHBoxLayout;
    windowRow->addWidget(new QLabel(QStringLiteral("Ticks from beat"), d));
    windowRow->addWidget(window);
    windowRow->addWidget(value);

    auto* column = new QVBoxLayout(d);
    column->addWidget(resolution);
    column->addWidget(triplet);
    column->addWidget(endings);
    column->addLayout(windowRow);
    d->addOkCancelHelp(column, [&model] { return model.ok(); });
    return view;
}

std::unique_ptr<support::ui::K3Dialog> MakeLengthView(LengthDialog& model, QWidget* owner) {
    auto view =
        std::make_unique<ViewDialog>(owner, LengthDialog::kDialogId, LengthDialog::kDialogId);
    ViewDialog* d = view.get();
    d->setWindowTitle(QStringLiteral("Note Length"));
    auto* percent =
        new K3RadioButton(LengthDialog::kPercentageId, QStringLiteral("By &Percentage"), d);
    auto* ticks = new K3RadioButton(LengthDialog::kTicksId, QStringLiteral("By &Ticks"), d);
    (model.byTicks ? ticks : percent)->setChecked(true);
    // Only Ticks is connected. Checking Percent unchecks its auto-exclusive sibling Ticks, whose
    // toggled(false) clears byTicks, so this one handler covers both radios.
    QObject::connect(ticks, &QRadioButton::toggled, d, [&model](bool on) { model.byTicks = on; });

    auto* grid = new QGridLayout;
    QLineEdit* field =
        AddNumberRow(d, grid, 0, QStringLiteral("&Value"), model.value, LengthDialog::kValueId,
                     kLengthSpinId, [&model](bool up) { model.Spin(up); });
    auto* column = new QVBoxLayout(d);
    column->addWidget(percent);
    column->addWidget(ticks);
    column->addLayout(grid);
    d->addOkCancelHelp(column, [&model] { return model.ok(); });
    field->setFocus();
    field->selectAll();
    return view;
}

std::unique_ptr<support::ui::K3Dialog> MakePasteView(PasteDialog& model, QWidget* owner) {
    auto view = std::make_unique<ViewDialog>(owner, PasteDialog::kDialogId);
    ViewDialog* d = view.get();
    d->setWindowTitle(ViewText(PasteDialog::kCaption));
    auto* grid = new QGridLayout;
    const struct {
        const char* label;
        NumberField& field;
    } rows[] = {{"&Measure", model.measure},
                {"&Beat", model.beat},
                {"&Tick", model.tick},
                {"Number of &repeats", model.repeats}};
    int row = 0;
    for (const auto& r : rows) {
        // id is copied for the lambda. The model's Spin is called with the field's id, unlike the
        // time entry view, which passes the spin's id.
        const int id = r.field.id;
        AddNumberRow(d, grid, row++, QString::fromLatin1(r.label), r.field.text, id, r.field.spinId,
                     [&model, id](bool up) { model.Spin(id, up); });
    }
    auto* align =
        new K3CheckBox(PasteDialog::kAlignId, QStringLiteral("&Align repeats on measures"), d);
    align->setChecked(model.align);
    QObject::connect(align, &QCheckBox::toggled, d, [&model](bool on) { model.align = on; });
    auto* column = new QVBoxLayout(d);
    column->addLayout(grid);
    column->addWidget(align);
    d->addOkCancelHelp(column, [&model] { return model.ok(); });
    // The focus starts on the measure field. With no place key, this view opens centred each time.
    d->focusControl(PasteDialog::kMeasureId);
    return view;
}

} // namespace sequencer::ui

#include "sequencer/ui/range_dialog_view.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <array>

namespace sequencer::ui {
namespace {

using support::ui::K3Button;
using support::ui::K3CheckBox;
using support::ui::K3Static;

// One time (measure, beat, tick) with its five marker buttons.
QGroupBox* TimeBox(ViewDialog* d, RangeDialog& model, const QString& caption,
                   std::array<NumberField*, 3> fields, int firstMarker,
                   std::array<QLineEdit*, 3>& edits) {
    auto* box = new QGroupBox(caption, d);
    auto* grid = new QGridLayout(box);
    const char* labels[] = {"Measure", "Beat", "Tick"};
    for (int i = 0; i < 3; ++i) {
        NumberField& f = *fields[static_cast<std::size_t>(i)];
        const int id = f.id;
        edits[static_cast<std::size_t>(i)] =
            AddNumberRow(d, grid, i, QString::fromLatin1(labels[i]), f.text, id, id,
                         [&model, id](bool up) { model.Spin(id, up); });
    }
    auto* markers = new QHBoxLayout;
    markers->addWidget(new QLabel(QStringLiteral("Markers"), box));
    for (int m = 0; m < kMarkerCount; ++m) {
        K3Button* b = d->addButton(
            firstMarker + m, ViewText(model.markerCaptions[static_cast<std::size_t>(m)]), false);
        b->setAutoDefault(false);
        b->setMaximumWidth(44);
        markers->addWidget(b);
    }
    grid->addLayout(markers, 3, 0, 1, 3);
    return box;
}

} // namespace

std::unique_ptr<support::ui::K3Dialog> MakeRangeDialogView(RangeDialog& model, QWidget* owner) {
    // No place key: like the Paste and Quantize dialogs that follow it, the
    // range opens centred over the main window wherever that has moved.
    auto view = std::make_unique<ViewDialog>(owner, RangeDialog::kDialogId);
    ViewDialog* d = view.get();
    d->setWindowTitle(ViewText(model.title));

    std::array<QLineEdit*, 3> fromEdits{};
    std::array<QLineEdit*, 3> toEdits{};
    auto* times = new QHBoxLayout;
    times->addWidget(TimeBox(d, model, QStringLiteral("From"),
                             {&model.fromMeasure, &model.fromBeat, &model.fromTick},
                             RangeDialog::kFromMarkerFirst, fromEdits));
    times->addWidget(TimeBox(d, model, QStringLiteral("To"),
                             {&model.toMeasure, &model.toBeat, &model.toTick},
                             RangeDialog::kToMarkerFirst, toEdits));

    // A marker button fills one time from the model.
    QObject::connect(
        d, &support::ui::K3Dialog::buttonPressed, d, [d, &model, fromEdits, toEdits](int id) {
            const bool from = id >= RangeDialog::kFromMarkerFirst &&
                              id < RangeDialog::kFromMarkerFirst + kMarkerCount;
            const bool to = id >= RangeDialog::kToMarkerFirst &&
                            id < RangeDialog::kToMarkerFirst + kMarkerCount;
            if (!from && !to) {
                return;
            }
            if (!model.PressMarker(id)) {
                d->done(2); // a page failure, reported by the model
                return;
            }
            const std::array<NumberField*, 6> fields{&model.fromMeasure, &model.fromBeat,
                                                     &model.fromTick,    &model.toMeasure,
                                                     &model.toBeat,      &model.toTick};
            for (std::size_t i = 0; i < 3; ++i) {
                fromEdits[i]->setText(ViewText(fields[i]->text));
                toEdits[i]->setText(ViewText(fields[i + 3]->text));
            }
        });

    auto* limits = new QGridLayout;
    const struct {
        const char* label;
        ScrollField& field;
        std::function<std::string()> text;
    } bars[] = {
        {"Highest note", model.highestNote, [&model] { return model.highestNoteText(); }},
        {"Lowest note", model.lowestNote, [&model] { return model.lowestNoteText(); }},
        {"Highest volume", model.highestVolume,
         [&model] { return std::to_string(model.highestVolume.position); }},
        {"Lowest volume", model.lowestVolume,
         [&model] { return std::to_string(model.lowestVolume.position); }},
        {"Midi channel", model.channel, [&model] { return model.channelText(); }},
    };
    int row = 0;
    for (const auto& b : bars) {
        auto* value = new K3Static(b.field.id + 1, ViewText(b.text()), d);
        value->setMinimumWidth(36);
        QScrollBar* bar = BindScroll(d, b.field, ScrollField::kPageStep,
                                     [value, text = b.text] { value->setText(ViewText(text())); });
        limits->addWidget(new QLabel(QString::fromLatin1(b.label), d), row, 0);
        limits->addWidget(bar, row, 1);
        limits->addWidget(value, row, 2);
        ++row;
    }

    auto* kinds = new QGridLayout;
    const char* kindLabels[] = {"Note Ons",        "Note After Touch",    "Control Changes",
                                "Program Changes", "Channel After Touch", "Pitch Wheel"};
    for (int k = 0; k < 6; ++k) {
        auto* box =
            new K3CheckBox(RangeDialog::kNoteOnsId + k, QString::fromLatin1(kindLabels[k]), d);
        box->setChecked(model.kinds[static_cast<std::size_t>(k)]);
        QObject::connect(box, &QCheckBox::toggled, d,
                         [&model, k](bool on) { model.kinds[static_cast<std::size_t>(k)] = on; });
        kinds->addWidget(box, k / 2, k % 2);
    }

    auto* column = new QVBoxLayout(d);
    column->addLayout(times);
    column->addLayout(limits);
    column->addLayout(kinds);
    d->addOkCancelHelp(
        column, [&model] { return model.ok(); }, &model.focus);
    d->focusControl(model.focus);
    return view;
}

} // namespace sequencer::ui

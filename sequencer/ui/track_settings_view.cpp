/*
 * Builds the track settings dialog over a TrackSettingsDialog model and returns it owned by the
 * caller. The checkboxes and spins change the model as soon as they are used, OK is accepted only
 * when model.ok() agrees, and the dialog opens focused on model.focus. Every lambda captures the
 * model by reference, so the model must outlive the dialog.
 */
#include "sequencer/ui/track_settings_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sequencer::ui {

std::unique_ptr<support::ui::K3Dialog> MakeTrackSettingsView(TrackSettingsDialog& model,
                                                             QWidget* owner) {
    using support::ui::K3CheckBox;
    using support::ui::K3Static;
    auto view = std::make_unique<ViewDialog>(owner, TrackSettingsDialog::kDialogId,
                                             TrackSettingsDialog::kDialogId);
    ViewDialog* d = view.get();
    d->setWindowTitle(ViewText(TrackSettingsDialog::kCaption));

    auto* label = new K3Static(TrackSettingsDialog::kLabelId, ViewText(model.label), d);
    QLineEdit* name = BindText(d, TrackSettingsDialog::kNameId, model.name);
    name->setMinimumWidth(220);
    auto* loop = new K3CheckBox(TrackSettingsDialog::kLoopId, QStringLiteral("&Loop"), d);
    auto* mute = new K3CheckBox(TrackSettingsDialog::kMuteId, QStringLiteral("&Mute"), d);
    loop->setChecked(model.loop);
    mute->setChecked(model.mute);
    // A toggle writes straight into the model, so a change is recorded before OK is pressed.
    QObject::connect(loop, &QCheckBox::toggled, d, [&model](bool on) { model.loop = on; });
    QObject::connect(mute, &QCheckBox::toggled, d, [&model](bool on) { model.mute = on; });

    auto* numbers = new QGridLayout;
    // Holding each field by reference lets AddNumberRow bind its text and id to the model's own
    // field rather than to a copy.
    const struct {
        const char* label;
        SignedField& field;
    } rows[] = {
        {"Midi &Channel", model.channel}, {"&Volume", model.volume}, {"&Pitch", model.pitch}};
    int row = 0;
    for (const auto& r : rows) {
        // The spin id is copied out of the loop variable so that the lambda keeps its own value.
        const int spinId = r.field.spinId;
        AddNumberRow(d, numbers, row++, QString::fromLatin1(r.label), r.field.text, r.field.id,
                     spinId, [&model, spinId](bool up) { model.Spin(spinId, up); });
    }

    auto* column = new QVBoxLayout(d);
    column->addWidget(label);
    // The label's mnemonic (Alt+N) moves to the name field; without a buddy
    // QLabel would show the '&' itself.
    auto* nameLabel = new QLabel(QStringLiteral("&Name"), d);
    nameLabel->setBuddy(name);
    column->addWidget(nameLabel);
    column->addWidget(name);
    auto* checks = new QHBoxLayout;
    checks->addWidget(loop);
    checks->addWidget(mute);
    column->addLayout(checks);
    column->addLayout(numbers);
    // OK is gated by model.ok(), and model.focus is passed by address so the dialog can write the
    // focused control back to the model.
    d->addOkCancelHelp(
        column, [&model] { return model.ok(); }, &model.focus);
    d->focusControl(model.focus);
    return view;
}

} // namespace sequencer::ui

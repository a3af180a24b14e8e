/*
 * Builds the Qt face of an EventFilterDialog: a check box for each model flag and a grid of track
 * edits for the MIDI channels, each bound directly to a model member. Boxes and edits write into
 * the model as the user changes them; OK then asks the model to check the whole form, and either
 * ends the dialog or puts the focus on the field the model names. The last place the dialog was
 * hidden at is kept in file scope and reused on the next showing.
 */
#include "sequencer/ui/event_filter_view.h"

#include "sequencer/transport/event_filter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QVBoxLayout>
#include <optional>

namespace sequencer::ui {
namespace {

using support::ui::K3CheckBox;

// Where the user last left the dialog, for the next time it opens.
std::optional<QPoint> g_lastPosition;

constexpr int kOkId = 1;
constexpr int kCancelId = 2;

} // namespace

EventFilterView::EventFilterView(EventFilterDialog& model, QWidget* owner)
    : K3Dialog(owner, EventFilterDialog::kDialogId), model_(model) {
    setWindowTitle(QString::fromLatin1(EventFilterDialog::kCaption.data(),
                                       static_cast<qsizetype>(EventFilterDialog::kCaption.size())));
    auto* column = new QVBoxLayout(this);

    // Each row pairs a check box id and text with the model flag it edits; the box starts from the
    // flag and writes every toggle straight back, so the flags change before OK is pressed.
    const struct {
        int id;
        const char* text;
        bool* value;
    } switches[] = {
        {EventFilterDialog::kNoteOnsId, "Note ons", &model_.noteOns},
        {EventFilterDialog::kPatchChangesId, "Patch changes", &model_.patchChanges},
        {EventFilterDialog::kPitchWheelId, "Pitch wheel", &model_.pitchWheel},
        {EventFilterDialog::kControlChangesId, "Control changes", &model_.controlChanges},
        {EventFilterDialog::kChannelPressureId, "Channel pressure - after touch",
         &model_.channelPressure},
        {EventFilterDialog::kKeyPressureId, "Key pressure - after touch", &model_.keyPressure},
        {EventFilterDialog::kMapChannelsId, "Map Midi Channels to Tracks",
         &model_.mapChannelsToTracks},
    };
    for (const auto& s : switches) {
        auto* box = new K3CheckBox(s.id, QString::fromLatin1(s.text), this);
        box->setChecked(*s.value);
        connect(box, &QCheckBox::toggled, this, [value = s.value](bool on) { *value = on; });
        column->addWidget(box);
    }

    // The track of each MIDI channel, two rows of eight.
    auto* grid = new QGridLayout;
    for (int c = 0; c < kMidiChannels; ++c) {
        // The lambda below keeps a reference into model_.tracks, which, like model_, has to stay
        // alive as long as the view.
        support::NumberField& field = model_.tracks[static_cast<std::size_t>(c)];
        auto* label = new QLabel(QString::number(c + 1), this);
        label->setAlignment(Qt::AlignCenter);
        auto* edit = new QLineEdit(QString::fromStdString(field.text), this);
        // The edit's object name is the field id, which pressed uses to find the field the model
        // reports in focus.
        edit->setObjectName(QString::number(field.id));
        edit->setMaxLength(5);
        connect(edit, &QLineEdit::textEdited, this,
                [&field](const QString& text) { field.text = text.toStdString(); });
        // Channel c goes in column c % 8 with its number label above its edit: channel 11 (c = 10)
        // has its label in row 2 and its edit in row 3.
        const int row = (c / 8) * 2;
        grid->addWidget(label, row, c % 8);
        grid->addWidget(edit, row + 1, c % 8);
    }
    column->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton(kOkId, QStringLiteral("&OK"), false));
    buttons->addWidget(addButton(kCancelId, QStringLiteral("&Cancel"), false));
    buttons->addWidget(addButton(support::ui::kHelpButtonId, QStringLiteral("&Help"), false));
    column->addLayout(buttons);
    connect(this, &K3Dialog::buttonPressed, this, &EventFilterView::pressed);
}

void EventFilterView::pressed(int id) {
    if (id == kCancelId) {
        done(kCancelId);
        return;
    }
    // Help and any other id change nothing.
    if (id != kOkId) {
        return;
    }
    if (model_.ok() == support::DialogCheck::Accepted) {
        done(kOkId);
        return;
    }
    // Message 14 has been shown; the wrong field takes the focus.
    if (auto* wrong = findChild<QLineEdit*>(QString::number(model_.focus))) {
        wrong->setFocus(Qt::OtherFocusReason);
        wrong->selectAll();
    }
}

void EventFilterView::showEvent(QShowEvent* event) {
    K3Dialog::showEvent(event);
    if (g_lastPosition) {
        move(*g_lastPosition);
    }
}

void EventFilterView::hideEvent(QHideEvent* event) {
    g_lastPosition = pos();
    K3Dialog::hideEvent(event);
}

std::unique_ptr<support::ui::K3Dialog> MakeEventFilterView(support::DialogModel& model,
                                                           QWidget* owner) {
    auto* dialog = dynamic_cast<EventFilterDialog*>(&model);
    if (dialog == nullptr) {
        return nullptr;
    }
    return std::make_unique<EventFilterView>(*dialog, owner);
}

} // namespace sequencer::ui

#pragma once
// The event dialog (template 400, "Edit Midi Event" or "Insert New Event") as
// a kit dialog over sequencer::EventDialog: the time in three fields with
// spins, the six kind buttons, the channel, value, second value and duration
// bars with their numbers, and OK, Delete, Cancel and Help.
//
// OK ends the dialog with 1 once the model has built the event (a page
// failure ends it with 2, as Cancel does; the list reports it). Delete tells
// the model and ends it as OK does. The dialog reopens where it was last left.
// GUI thread only.

#include "support/dialog_port.h"
#include "support/ui/k3_controls.h"

#include <QString>
#include <memory>

class QLineEdit;
class QScrollBar;

namespace sequencer {
class EventDialog;
}

namespace sequencer::ui {

class EventDialogView : public support::ui::K3Dialog {
    Q_OBJECT
public:
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;
    // The labels and numbers beside the bars.
    static constexpr int kChannelLabel = 416, kChannelValue = 418;
    static constexpr int kValueLabel = 419, kValueValue = 421;
    static constexpr int kSecondLabel = 422, kSecondValue = 424;
    static constexpr int kDurationLabel = 425, kDurationValue = 427;

    EventDialogView(EventDialog& model, QWidget* owner);

    // Shows the model's bars, labels, numbers and kind again.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void barAction(int barId, QScrollBar* bar, int action);
    void pressed(int id);

    EventDialog& model_;
};

// The factory registered for template 400.
std::unique_ptr<support::ui::K3Dialog> MakeEventDialogView(support::DialogModel& model,
                                                           QWidget* owner);

} // namespace sequencer::ui

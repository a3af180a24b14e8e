#pragma once
// The event filter dialog (template 300, "Allow These Incoming Events") as a
// kit dialog over sequencer::EventFilterDialog: six check boxes for the kinds
// recording keeps, "Map Midi Channels to Tracks", and the track fields of
// MIDI channels 1-16 (309-324), with OK, Cancel and Help.
//
// OK hands the check boxes and the fields to the model; a field outside 1-64
// keeps the dialog open with the focus on it (the model showed message 14).
// The dialog reopens where it was last left. GUI thread only.

#include "support/dialog_port.h"
#include "support/ui/k3_controls.h"

#include <memory>

namespace sequencer {
class EventFilterDialog;
}

namespace sequencer::ui {

class EventFilterView : public support::ui::K3Dialog {
    Q_OBJECT
public:
    EventFilterView(EventFilterDialog& model, QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void pressed(int id);

    EventFilterDialog& model_;
};

// The factory registered for template 300.
std::unique_ptr<support::ui::K3Dialog> MakeEventFilterView(support::DialogModel& model,
                                                           QWidget* owner);

} // namespace sequencer::ui

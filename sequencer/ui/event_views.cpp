/*
 * Registers the event dialog and event filter dialog factories under their dialogs' ids, so the
 * dialog port can build each view for its model.
 */
#include "sequencer/ui/event_views.h"

#include "sequencer/transport/event_filter.h"
#include "sequencer/program/event_list_dialog.h"
#include "sequencer/ui/event_dialog_view.h"
#include "sequencer/ui/event_filter_view.h"
#include "support/ui/dialog_views.h"

namespace sequencer::ui {

void RegisterEventViews() {
    support::ui::RegisterDialogView(EventDialog::kDialogId, MakeEventDialogView);
    support::ui::RegisterDialogView(EventFilterDialog::kDialogId, MakeEventFilterView);
}

} // namespace sequencer::ui

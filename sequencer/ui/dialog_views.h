#pragma once
// The sequencer's dialog views, registered with the support library's dialog
// registry by template id, so QtDialogPort shows them for the program's
// dialog models:
//   100 track settings, 200 time entry, 299 paste, 500 range and filter,
//   600 quantize, 700 length, 900 tempo map or time-signature map (told apart
//   by the model's type; they open 1000 and 1100 themselves).
// The program's main() calls RegisterSequencerDialogViews() once, and gives the
// window that answers the dialogs' Help buttons with SetSequencerHelpWindow
// (dialog_view_kit.h). GUI thread only.

#include "sequencer/ui/dialog_ports.h"
#include "sequencer/ui/dialog_view_kit.h"

namespace sequencer::ui {

void RegisterSequencerDialogViews();

// The templates RegisterSequencerDialogViews registers, in order.
inline constexpr int kSequencerDialogTemplates[] = {100, 200, 299, 500, 600, 700, 900};

} // namespace sequencer::ui

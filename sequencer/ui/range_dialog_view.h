#pragma once
// The view of the range-and-filter dialog (template 500), titled with the Edit
// command's string: from time 503-505 and to time 510-512 with spins, marker
// buttons 517-521 (into the from time) and 523-527 (into the to time) showing
// the markers' measures, scroll bars 529, 532 (notes, shown as note names),
// 535, 538 (volumes) and 541 (channel, 0 shown as "All") each with its value
// text at id + 1, and check boxes 544-549 for the six kinds. It reopens where
// the user last left it. GUI thread only.

#include "sequencer/edit/range_dialog.h"
#include "sequencer/ui/dialog_view_kit.h"

#include <memory>

namespace sequencer::ui {

std::unique_ptr<support::ui::K3Dialog> MakeRangeDialogView(RangeDialog& model, QWidget* owner);

} // namespace sequencer::ui

#pragma once
// Registers the event dialog (template 400) and the event filter dialog
// (template 300) with the dialog port's view registry. Called once at start
// by the sequencer's main(), before any dialog runs. GUI thread only.

namespace sequencer::ui {

void RegisterEventViews();

} // namespace sequencer::ui

#pragma once
// The view of the time entry dialog (template 200, "Enter A Time Value", titled
// with the string the caller names): measure 202, beat 204 and tick 206 with
// their spins 203, 205 and 207. It reopens where the user last left it.
// GUI thread only.

#include "sequencer/program/song_commands.h"
#include "sequencer/ui/dialog_view_kit.h"

#include <memory>

namespace sequencer::ui {

std::unique_ptr<support::ui::K3Dialog> MakeAskTimeView(AskTimeModel& model, QWidget* owner);

} // namespace sequencer::ui

#pragma once
// The views of the map dialogs: template 900 as "Tempo Map" or "Time Signature
// Map" (list 901, Add 902, Edit 903, Delete 904, OK, Cancel, Help), and the
// entry dialogs it opens itself:
//   1000 "Enter A Time and Tempo": measure 1002, beat 1004, tick 1006, tempo
//        1008 with spins 1003, 1005, 1007, 1009;
//   1100 "Enter A Measure And Time Signature": measure 1102, beats 1105, beat
//        size 1108 with spins 1103, 1106, 1109.
// A double click on a line is Edit. A page failure (reported by the model)
// closes the dialog. GUI thread only.

#include "sequencer/model/map_dialog_model.h"
#include "sequencer/model/meter_map_dialog.h"
#include "sequencer/model/tempo_map_dialog.h"
#include "sequencer/ui/dialog_view_kit.h"

#include <memory>

namespace sequencer::ui {

using TempoMapModel = MapDialogModel<TempoMapDialog, TempoMapDialog::kDialogId>;
using MeterMapModel = MapDialogModel<MeterMapDialog, MeterMapDialog::kDialogId>;

std::unique_ptr<support::ui::K3Dialog> MakeTempoMapView(TempoMapModel& model, QWidget* owner);
std::unique_ptr<support::ui::K3Dialog> MakeMeterMapView(MeterMapModel& model, QWidget* owner);

// The entry dialogs, over their models; their OK runs the model's Ok().
std::unique_ptr<support::ui::K3Dialog> MakeTempoEntryView(TempoEntryDialog& entry, QWidget* owner);
std::unique_ptr<support::ui::K3Dialog> MakeMeterEntryView(MeterEntryDialog& entry, QWidget* owner);

} // namespace sequencer::ui

#pragma once
// The view of the track settings dialog (template 100, "Edit Track Settings"):
// label 101, name 102, Loop 103 and Mute 104, channel 105, volume 108 and pitch
// 111 with their spins 107, 110 and 113 (which change the track at once). It
// reopens where the user last left it. GUI thread only.

#include "sequencer/program/track_settings_dialog.h"
#include "sequencer/ui/dialog_view_kit.h"

#include <memory>

namespace sequencer::ui {

std::unique_ptr<support::ui::K3Dialog> MakeTrackSettingsView(TrackSettingsDialog& model,
                                                             QWidget* owner);

} // namespace sequencer::ui

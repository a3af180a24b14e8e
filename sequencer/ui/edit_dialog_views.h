#pragma once
// The views of the Edit commands' settings dialogs:
//   600 Quantize: radio buttons 601-606 (Whole to Thirty-Second), Triplet 607,
//       Quantize note endings 608, "Ticks from beat" scroll bar 610 with its
//       value in 611;
//   700 Length: By Percentage 701 or By Ticks 702, value 703 with its spin
//       (704); reopens where the user last left it;
//   299 Paste, "Enter A Time to Paste To": time 202/204/206 with spins
//       203/205/207, repeats 209 with spin 210, "Align repeats on measures" 211.
// GUI thread only.

#include "sequencer/edit/edit_dialogs.h"
#include "sequencer/ui/dialog_view_kit.h"

#include <memory>

namespace sequencer::ui {

inline constexpr int kLengthSpinId = 704;

std::unique_ptr<support::ui::K3Dialog> MakeQuantizeView(QuantizeDialog& model, QWidget* owner);
std::unique_ptr<support::ui::K3Dialog> MakeLengthView(LengthDialog& model, QWidget* owner);
std::unique_ptr<support::ui::K3Dialog> MakePasteView(PasteDialog& model, QWidget* owner);

} // namespace sequencer::ui

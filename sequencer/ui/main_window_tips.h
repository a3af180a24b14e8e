#pragma once
// The tooltips of the main window's buttons and controls: what each does and
// the key that does the same, so a new user finds the keys from the controls.

#include <string_view>

namespace sequencer::ui {

// The tooltip of control `id` (a transport, marker, bottom or Back button, a
// check box, the position or tempo display, the tempo spin); empty for a
// control without one (frames, labels, the lists).
std::string_view ControlTip(int id);

} // namespace sequencer::ui

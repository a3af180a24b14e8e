#pragma once
// The shared progress meter (METERBOX, template 3) as the Edit operations use
// it: a modal box titled with a message string while the owner's work runs in
// steps, one step per tick of the owner's 100 ms timer, each step reporting how
// far it got. The box is the host's (support::ProgressPort::runMeterWork); a
// host without a window runs the steps at once.

#include "support/progress_port.h"

namespace sequencer {

// Message strings the sequencer shows in its meter box.
inline constexpr int kRecordDataMeterText = 44; // "Processing Record Data..."
inline constexpr int kQuantizeMeterText = 45;   // "Processing Quantize Data..."

} // namespace sequencer

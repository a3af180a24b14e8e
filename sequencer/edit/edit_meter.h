#pragma once
// The shared progress meter (METERBOX, template 3) as the Edit operations use
// it: a modal box titled with a message string while the owner's work runs in
// steps, one step per tick of the owner's 100 ms timer, each step reporting how
// far it got.
//
// The Qt layer shows the box and runs the steps from a QTimer; headless
// programs and tests run them at once with InlineMeterPort.

#include "platform/win_types.h"

#include <cstdint>
#include <vector>

namespace sequencer {

// Message strings the sequencer shows in its meter box.
inline constexpr int kRecordDataMeterText = 44; // "Processing Record Data..."
inline constexpr int kQuantizeMeterText = 45;   // "Processing Quantize Data..."

// The owner's work, done in steps while the box is up.
class MeterWork {
public:
    virtual ~MeterWork() = default;
    // One step (the old timer tick); false when the work has ended, finished
    // or failed, which closes the box.
    virtual bool Step() = 0;
    // Progress after the last step: done of total (the 0x418 report).
    virtual std::uint32_t done() const = 0;
    virtual std::uint32_t total() const = 0;
};

class MeterPort {
public:
    virtual ~MeterPort() = default;
    // Shows the box over `owner` with the text of message `titleId`, runs
    // `work` until it ends, then closes the box and returns.
    virtual void Run(platform::HWND owner, int titleId, MeterWork& work) = 0;
};

// Runs the steps one after another without showing anything, keeping every
// report (done, total) so that a caller can see what the box would have shown.
class InlineMeterPort final : public MeterPort {
public:
    void Run(platform::HWND owner, int titleId, MeterWork& work) override;

    struct Report {
        std::uint32_t done;
        std::uint32_t total;
    };
    std::vector<int> titles;     // title of each box shown
    std::vector<Report> reports; // every report of every box
};

} // namespace sequencer

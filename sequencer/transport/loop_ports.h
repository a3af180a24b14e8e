#pragma once
// The transport's window ports for a program without a window, which runs its
// own loop: timers the loop delivers itself, and a meter box that shows nothing.
// Used by `sonavel play` and the transport benchmark.

#include "sequencer/transport/transport_ports.h"

#include <cstdint>
#include <set>

namespace sequencer {

// Keeps the started timers; the loop calls Transport::onTimer for each while it
// is in `running`.
class LoopTimers final : public TimerPort {
public:
    bool startTimer(int id, unsigned) override {
        running.insert(id);
        return true;
    }
    void killTimer(int id) override { running.erase(id); }
    std::set<int> running;
};

// A meter box nobody sees.
class NoMeter final : public ProgressMeterPort {
public:
    void run(platform::HWND, platform::WORD) override {}
    void progress(std::uint32_t, std::uint32_t) override {}
    void end() override {}
};

} // namespace sequencer

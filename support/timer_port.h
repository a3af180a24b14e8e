#pragma once
// The window timers a program asks its host for: numbered timers, each due
// every so many milliseconds from its start until it is killed. The Qt host
// runs them on QTimers; a program without a window keeps them in LoopTimers
// and delivers them from its own loop; tests deliver them on a virtual clock.
// Program thread only.

#include <map>

namespace support {

class TimerPort {
public:
    virtual ~TimerPort() = default;
    // Starts timer `id` (a running one starts over with the new period). false
    // when no timer could be had; the caller reports it (message 4).
    virtual bool startTimer(int id, unsigned periodMs) = 0;
    // Stops timer `id`; nothing when it does not run.
    virtual void killTimer(int id) = 0;
};

// Timers that only remember that they run: the owner's loop asks running(id)
// once a period and delivers the timer itself. Every timer can be had.
class LoopTimers final : public TimerPort {
public:
    bool startTimer(int id, unsigned periodMs) override;
    void killTimer(int id) override;

    bool running(int id) const { return running_.count(id) != 0; }
    // The period timer `id` was started with; 0 when it does not run.
    unsigned period(int id) const;

private:
    std::map<int, unsigned> running_; // id -> period in ms
};

} // namespace support

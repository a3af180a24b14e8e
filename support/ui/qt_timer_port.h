#pragma once
// The host's window timers on QTimers: one per timer id, each calling the
// due handler with its id every period until it is killed. GUI thread only.

#include "support/timer_port.h"

#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace support::ui {

class QtTimerPort final : public TimerPort {
public:
    using Due = std::function<void(int id)>;

    explicit QtTimerPort(Due due = {});
    ~QtTimerPort() override;
    QtTimerPort(const QtTimerPort&) = delete;
    QtTimerPort& operator=(const QtTimerPort&) = delete;

    // Who hears the due timers (main() wires the program's window here).
    void setDue(Due due) { due_ = std::move(due); }

    bool startTimer(int id, unsigned periodMs) override;
    // Safe from inside the due handler of the same timer.
    void killTimer(int id) override;

    bool running(int id) const;
    // The period of a running timer; 0 when it does not run.
    unsigned period(int id) const;

private:
    Due due_;
    // A killed timer is stopped and kept, so that killing it from its own
    // timeout never deletes the object that is emitting.
    std::map<int, std::unique_ptr<QTimer>> timers_;
};

} // namespace support::ui

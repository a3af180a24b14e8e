/*
 * Keeps one QTimer per id, made on first start and connected once to call the current due handler
 * with that id. Starting an id again restarts that same timer with the new period, and killing it
 * only stops it.
 */
#include "support/ui/qt_timer_port.h"

#include <QTimer>

namespace support::ui {

QtTimerPort::QtTimerPort(Due due) : due_(std::move(due)) {}

QtTimerPort::~QtTimerPort() = default;

bool QtTimerPort::startTimer(int id, unsigned periodMs) {
    // For a new id, operator[] inserts an empty slot, which is filled just below.
    std::unique_ptr<QTimer>& timer = timers_[id];
    if (timer == nullptr) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] {
            // The handler is read at each tick, so a handler given later through setDue is heard
            // by timers started earlier.
            if (due_) {
                due_(id);
            }
        });
    }
    // Restarting a running timer restarts its countdown at the new period.
    timer->start(static_cast<int>(periodMs));
    return true;
}

void QtTimerPort::killTimer(int id) {
    const auto found = timers_.find(id);
    if (found != timers_.end()) {
        found->second->stop();
    }
}

bool QtTimerPort::running(int id) const {
    const auto found = timers_.find(id);
    return found != timers_.end() && found->second->isActive();
}

unsigned QtTimerPort::period(int id) const {
    return running(id) ? static_cast<unsigned>(timers_.at(id)->interval()) : 0;
}

} // namespace support::ui

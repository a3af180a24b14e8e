#include "support/timer_port.h"

namespace support {

bool LoopTimers::startTimer(int id, unsigned periodMs) {
    running_[id] = periodMs;
    return true;
}

void LoopTimers::killTimer(int id) {
    running_.erase(id);
}

unsigned LoopTimers::period(int id) const {
    const auto found = running_.find(id);
    return found != running_.end() ? found->second : 0;
}

} // namespace support

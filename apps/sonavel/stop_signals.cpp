#include "stop_signals.h"

namespace sonavel_tool {
namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, read by the play loop: a plain sig_atomic_t is all an
// async-signal handler may touch.
volatile std::sig_atomic_t gCaught = 0;

extern "C" void RecordStopSignal(int signal) {
    if (gCaught == 0) {
        gCaught = signal;
    }
}

} // namespace

StopSignals::StopSignals() {
    gCaught = 0;
    struct sigaction action {};
    action.sa_handler = &RecordStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted waits resume: the loop notices the request at its next period.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        sigaction(kSignals[i], &action, &previous_[i]);
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) {
        sigaction(kSignals[i], &previous_[i], nullptr);
    }
}

int StopSignals::caught() const {
    return gCaught;
}

int StopSignals::exitStatus() const {
    return gCaught == 0 ? 0 : 128 + gCaught;
}

} // namespace sonavel_tool

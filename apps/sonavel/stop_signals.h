#pragma once
// Stop requests for a command that plays: SIGINT, SIGTERM and SIGHUP (the
// terminal closed) are caught while a StopSignals lives. The handler only
// records which signal came; the play loop polls caught() each timer period and
// stops the transport the way the Stop command does (every sounding note
// released, sustain off on every channel) before the command returns
// exitStatus(). Without this a note held on a hardware synthesizer would sound
// until the instrument is switched off.
//
// One at a time, on the program thread; the handlers in force before are put
// back on destruction.

#include <csignal>

namespace sonavel_tool {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first stop signal that arrived, or 0.
    int caught() const;
    // The shell's status for a program ended by that signal: 128 + its number
    // (130 for SIGINT, 143 for SIGTERM); 0 when none came.
    int exitStatus() const;

private:
    struct sigaction previous_[3];
};

} // namespace sonavel_tool

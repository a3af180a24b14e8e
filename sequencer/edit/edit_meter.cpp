/*
 * Runs meter work without a window, recording the title and a done/total report after each step
 * plus a final one.
 */
#include "sequencer/edit/edit_meter.h"

namespace sequencer {

void InlineMeterPort::Run(platform::HWND, int titleId, MeterWork& work) {
    titles.push_back(titleId);
    while (work.Step()) {
        reports.push_back({work.done(), work.total()});
    }
    reports.push_back({work.done(), work.total()});
}

} // namespace sequencer

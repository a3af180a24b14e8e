#include "support/progress_port.h"

namespace support {

void InlineProgress::runMeter(platform::HWND, int titleId) {
    titles.push_back(titleId);
}

void InlineProgress::meterProgress(std::uint32_t total, std::uint32_t done) {
    reports.push_back({done, total});
}

void InlineProgress::endMeter() {}

void InlineProgress::runMeterWork(platform::HWND, int titleId, MeterWork& work) {
    titles.push_back(titleId);
    while (work.Step()) {
        reports.push_back({work.done(), work.total()});
    }
    reports.push_back({work.done(), work.total()});
}

void InlineProgress::enableMainWindow(platform::HWND, bool enable) {
    mainEnabled = enable;
}

void InlineProgress::createDialog(platform::HWND, const ProgressDialogView& view,
                                  std::function<void()>) {
    dialog = view;
    dialogShown = true;
}

void InlineProgress::destroyDialog() {
    dialogShown = false;
}

bool InlineProgress::dispatchOneMessage() {
    return false;
}

} // namespace support

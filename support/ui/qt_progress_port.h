#pragma once
// The host's progress port as windows: the meter box (support/ui/meter_box.h)
// modal over the owner's registered widget, and the modeless progress dialog
// (support/ui/progress_dialog.h). GUI thread only.
//
// runMeter shows the box until endMeter(); the owner's window timer keeps
// running meanwhile, and an endMeter() that comes before the box is up ends
// it as soon as it shows. runMeterWork steps the work from the box's own
// timer. dispatchOneMessage delivers the program's posted platform messages
// and one round of waiting Qt events.

#include "support/progress_port.h"

#include <QPointer>

namespace support::ui {

class MeterBox;
class ProgressDialog;

class QtProgressPort final : public ProgressPort {
public:
    // `stepPeriodMs`: how often runMeterWork steps the work while its box is
    // up (the old owner's 100 ms timer); tests may pass 0.
    explicit QtProgressPort(unsigned stepPeriodMs = 100) : stepPeriodMs_(stepPeriodMs) {}
    ~QtProgressPort() override;

    void runMeter(platform::HWND owner, int titleId) override;
    void meterProgress(std::uint32_t total, std::uint32_t done) override;
    void endMeter() override;
    void runMeterWork(platform::HWND owner, int titleId, MeterWork& work) override;

    void enableMainWindow(platform::HWND owner, bool enable) override;
    void createDialog(platform::HWND owner, const ProgressDialogView& view,
                      std::function<void()> cancel) override;
    void destroyDialog() override;
    bool dispatchOneMessage() override;

    // The meter box runMeter shows, while it is up (tests); nullptr otherwise.
    MeterBox* box() const;
    // The progress dialog while it exists; nullptr otherwise.
    ProgressDialog* dialog() const;

private:
    unsigned stepPeriodMs_;
    QPointer<MeterBox> box_;
    bool running_ = false; // inside runMeter()
    bool ended_ = false;   // endMeter() came while running
    QPointer<ProgressDialog> dialog_;
};

} // namespace support::ui

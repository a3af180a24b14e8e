/*
 * Implements the progress port with the meter box and the progress dialog. runMeter blocks in the
 * box's modal loop while the owner's own timer calls meterProgress and endMeter, and running_ and
 * ended_ tie those calls to that run. runMeterWork instead steps the work from a timer owned by
 * the box. The dialog is modeless and is held through a guarded pointer.
 */
#include "support/ui/qt_progress_port.h"

#include "platform/messages.h"
#include "support/string_table.h"
#include "support/ui/meter_box.h"
#include "support/ui/progress_dialog.h"
#include "support/ui/qt_message_box.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

namespace support::ui {
namespace {

QString Title(int stringId) {
    const std::string_view s = LoadK3String(stringId);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QtProgressPort::~QtProgressPort() {
    destroyDialog();
}

MeterBox* QtProgressPort::box() const {
    return box_.data();
}

ProgressDialog* QtProgressPort::dialog() const {
    return dialog_.data();
}

void QtProgressPort::runMeter(platform::HWND owner, int titleId) {
    running_ = true;
    // Resetting ended_ keeps an endMeter() from an earlier run from ending this one at once.
    ended_ = false;
    box_ = new MeterBox(OwnerWidget(owner), Title(titleId));
    // The owner's timer may end the work before the box is up.
    QObject::connect(box_, &MeterBox::started, box_, [this] {
        if (ended_ && !box_.isNull()) {
            box_->finish();
        }
    });
    // This blocks in a nested loop, and the owner's timer delivers meterProgress and endMeter from
    // inside it.
    box_->exec();
    // If the box was destroyed with its owner during exec(), data() is null and the delete does
    // nothing.
    delete box_.data();
    box_.clear();
    running_ = false;
}

// The counts arrive as total then done and are passed on as done then total; with no box up, the
// report is dropped.
void QtProgressPort::meterProgress(std::uint32_t total, std::uint32_t done) {
    if (!box_.isNull()) {
        box_->setProgress(done, total);
    }
}

void QtProgressPort::endMeter() {
    // Outside runMeter there is nothing to end, and ended_ stays unset, so a stray call cannot end
    // the next meter.
    if (!running_) {
        return;
    }
    ended_ = true;
    if (!box_.isNull()) {
        box_->finish();
    }
}

void QtProgressPort::runMeterWork(platform::HWND owner, int titleId, MeterWork& work) {
    RunMeterBox(OwnerWidget(owner), Title(titleId), [this, &work](MeterBox& box) {
        // The timer is parented to the box and goes with it; with a period of 0 it fires whenever
        // the event loop is idle.
        auto* timer = new QTimer(&box);
        timer->setInterval(static_cast<int>(stepPeriodMs_));
        QObject::connect(timer, &QTimer::timeout, &box, [timer, &box, &work] {
            const bool more = work.Step();
            // The counts are shown after every step, the last one included, so the box shows the
            // final counts before it ends.
            box.setProgress(work.done(), work.total());
            if (!more) {
                timer->stop();
                box.finish();
            }
        });
        timer->start();
    });
}

void QtProgressPort::enableMainWindow(platform::HWND owner, bool enable) {
    if (QWidget* widget = OwnerWidget(owner)) {
        widget->setEnabled(enable);
    }
}

void QtProgressPort::createDialog(platform::HWND owner, const ProgressDialogView& view,
                                  std::function<void()> cancel) {
    // A second createDialog replaces the first dialog rather than adding another.
    destroyDialog();
    dialog_ = new ProgressDialog(OwnerWidget(owner), view, std::move(cancel));
    dialog_->show();
}

void QtProgressPort::destroyDialog() {
    if (dialog_.isNull()) {
        return;
    }
    // Cancel destroys the dialog from inside its own button's click: it goes
    // from view at once and is deleted once that click has been handled.
    dialog_->hide();
    dialog_->deleteLater();
    dialog_.clear();
}

bool QtProgressPort::dispatchOneMessage() {
    // Posted platform messages go first; only when none were waiting is one round of Qt events
    // run, and its result says whether anything was handled.
    if (platform::PumpMessages() > 0) {
        return true;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher != nullptr && dispatcher->processEvents(QEventLoop::AllEvents);
}

} // namespace support::ui

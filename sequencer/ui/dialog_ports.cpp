/*
 * Adapts the sequencer's dialog ports to the support library's Qt boxes. Each box opens over the
 * owner's registered widget, and its Help posts UM_HELPREQUEST to the owner. The progress meter
 * port tracks running_ and ended_, so an end() from the window's timer still counts if it arrives
 * before the box is up. The edit meter port steps a MeterWork from a QTimer inside the box.
 */
#include "sequencer/ui/dialog_ports.h"

#include "platform/messages.h"
#include "support/string_table.h"
#include "support/ui/fader_box.h"
#include "support/ui/mapper_editor.h"
#include "support/ui/meter_box.h"
#include "support/ui/qt_message_box.h"
#include "support/ui/sync_dialog.h"

#include <QTimer>

namespace sequencer::ui {
namespace {

std::function<void()> HelpTo(platform::HWND owner) {
    return [owner] { platform::PostMessage(owner, UM_HELPREQUEST, 0, 0); };
}

QString Title(int stringId) {
    const std::string_view s = support::LoadK3String(stringId);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

int QtFaderPort::run(platform::HWND owner, int formatId, int initial,
                     const std::function<void(int)>& moved) {
    return support::ui::RunFader(support::ui::OwnerWidget(owner), formatId, initial, moved,
                                 HelpTo(owner));
}

platform::WORD QtMapperLauncher::start(platform::HWND window) {
    return support::ui::EDITMIDIMAPPER(window);
}

void QtMapperLauncher::finish(platform::HWND window) {
    // finish calls the same EDITMIDIMAPPER entry as start and discards its result.
    support::ui::EDITMIDIMAPPER(window);
}

std::uint8_t QtShellPort::runSync(platform::HWND owner, std::uint8_t current,
                                  platform::DWORD capabilities) {
    return support::ui::RunSyncDialog(support::ui::OwnerWidget(owner), current, capabilities,
                                      HelpTo(owner));
}

void QtProgressMeterPort::run(platform::HWND owner, platform::WORD number) {
    // ended_ is reset so that an end() from an earlier run cannot close this box.
    running_ = true;
    ended_ = false;
    box_ = new support::ui::MeterBox(support::ui::OwnerWidget(owner), Title(number));
    // The window's timer may end the work before the box is up.
    QObject::connect(box_, &support::ui::MeterBox::started, box_, [this] {
        if (ended_ && !box_.isNull()) {
            box_->finish();
        }
    });
    box_->exec();
    // Once exec returns, the box is deleted and the guarded pointer cleared, so later progress()
    // calls find no box and end() returns early.
    delete box_.data();
    box_.clear();
    running_ = false;
}

void QtProgressMeterPort::progress(std::uint32_t total, std::uint32_t done) {
    if (!box_.isNull()) {
        box_->setProgress(done, total);
    }
}

void QtProgressMeterPort::end() {
    if (!running_) {
        return;
    }
    ended_ = true;
    if (!box_.isNull()) {
        box_->finish();
    }
}

void QtEditMeterPort::Run(platform::HWND owner, int titleId, MeterWork& work) {
    support::ui::RunMeterBox(
        support::ui::OwnerWidget(owner), Title(titleId), [this, &work](support::ui::MeterBox& box) {
            auto* timer = new QTimer(&box);
            timer->setInterval(static_cast<int>(periodMs_));
            // Each tick runs one Step and shows its progress. When Step reports no more work, the
            // timer stops and the box finishes.
            QObject::connect(timer, &QTimer::timeout, &box, [timer, &box, &work] {
                const bool more = work.Step();
                box.setProgress(work.done(), work.total());
                if (!more) {
                    timer->stop();
                    box.finish();
                }
            });
            timer->start();
        });
}

} // namespace sequencer::ui

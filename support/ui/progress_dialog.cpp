/*
 * Builds the modeless progress window from a view and the owner's cancel callback. The constructor
 * lays the centred text over one Cancel button. That button and Escape both lead to cancel(), and
 * closing from the title bar is refused, so the window stays up until its owner destroys it.
 */
#include "support/ui/progress_dialog.h"

#include "support/string_table.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace support::ui {
namespace {

QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

ProgressDialog::ProgressDialog(QWidget* owner, const ProgressDialogView& view,
                               std::function<void()> onCancel)
    : K3Dialog(owner, kProgressDialogTemplate),
      text_(new K3Static(kProgressTextId, FromUtf8(view.text), this)),
      cancel_(std::move(onCancel)) {
    setModal(false);
    setWindowTitle(FromUtf8(view.caption));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    text_->setAlignment(Qt::AlignCenter);
    const std::string_view label = LoadK3String(sid::kCancel);
    K3Button* button = addButton(kProgressCancelId, FromUtf8(std::string(label)), false);
    // Other button ids are ignored; only the Cancel id reaches the owner.
    connect(this, &K3Dialog::buttonPressed, this, [this](int id) {
        if (id == kProgressCancelId) {
            cancel();
        }
    });
    auto* column = new QVBoxLayout(this);
    column->addWidget(text_);
    column->addWidget(button, 0, Qt::AlignHCenter);
}

QString ProgressDialog::text() const {
    return text_->text();
}

void ProgressDialog::reject() {
    cancel();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open, so only the owner decides when it goes.
    event->ignore();
}

void ProgressDialog::cancel() {
    // The owner may destroy the dialog from inside its cancel.
    const std::function<void()> call = cancel_;
    if (call) {
        call();
    }
}

} // namespace support::ui

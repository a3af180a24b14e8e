#pragma once
// The progress dialog of long operations (template 2500): a modeless window
// captioned with the program's title, the text of control 2501 ("Loading...",
// "Printing...") and a Cancel button (2). Its close box is disabled; Cancel,
// and Escape as in any dialog, call the owner's cancel at once. GUI thread
// only.

#include "support/progress_port.h"
#include "support/ui/k3_controls.h"

#include <functional>

namespace support::ui {

class ProgressDialog : public K3Dialog {
    Q_OBJECT
public:
    ProgressDialog(QWidget* owner, const ProgressDialogView& view, std::function<void()> onCancel);

    QString text() const;
    // Escape: the same as Cancel; the dialog stays until its owner destroys it.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cancel();

    K3Static* text_;
    std::function<void()> cancel_;
};

} // namespace support::ui

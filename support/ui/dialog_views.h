#pragma once
// The Qt side of support::DialogPort: each dialog template id has a view
// factory that builds a K3Dialog bound to the model; QtDialogPort runs the view
// modally. A view's OK button calls model.ok() and closes the dialog only when
// the checks pass (a wrong field keeps it open, as the message box said).
//
// Views register themselves from their module's Register...Views() call, made
// once by the program's main(). GUI thread only.

#include "support/dialog_port.h"
#include "support/ui/qt_message_box.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

namespace support::ui {

class K3Dialog;

using DialogViewFactory =
    std::function<std::unique_ptr<K3Dialog>(support::DialogModel& model, QWidget* owner)>;

// Adds (or replaces) the view of a dialog template.
void RegisterDialogView(int templateId, DialogViewFactory factory);
bool HasDialogView(int templateId);

// Runs dialogs through their registered views. A template without a view is
// cancelled (and logged on stderr once), so a missing view never blocks.
// Constructed, it installs itself as the current dialog port; destroyed, it
// restores the absent user.
class QtDialogPort final : public support::DialogPort {
public:
    QtDialogPort();
    ~QtDialogPort() override;
    QtDialogPort(const QtDialogPort&) = delete;
    QtDialogPort& operator=(const QtDialogPort&) = delete;

    bool run(platform::HWND owner, support::DialogModel& model) override;

    // The dialog currently shown (tests drive it); nullptr when none.
    K3Dialog* current() const { return current_; }

private:
    K3Dialog* current_ = nullptr;
};

} // namespace support::ui

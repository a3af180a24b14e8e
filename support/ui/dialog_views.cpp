// Dialog views by template id and the port that runs them.
#include "support/ui/dialog_views.h"

#include "support/ui/k3_controls.h"

#include <cstdio>
#include <map>
#include <set>

namespace support::ui {
namespace {

std::map<int, DialogViewFactory>& Views() {
    static std::map<int, DialogViewFactory> views;
    return views;
}

} // namespace

void RegisterDialogView(int templateId, DialogViewFactory factory) {
    Views()[templateId] = std::move(factory);
}

bool HasDialogView(int templateId) { return Views().contains(templateId); }

QtDialogPort::QtDialogPort() { support::SetDialogPort(this); }

QtDialogPort::~QtDialogPort() { support::SetDialogPort(nullptr); }

bool QtDialogPort::run(platform::HWND owner, support::DialogModel& model) {
    auto found = Views().find(model.templateId());
    if (found == Views().end()) {
        static std::set<int> reported;
        if (reported.insert(model.templateId()).second) {
            std::fprintf(stderr, "sonavel: no window for dialog %d; it is cancelled\n",
                         model.templateId());
        }
        return false;
    }
    std::unique_ptr<K3Dialog> view = found->second(model, OwnerWidget(owner));
    if (view == nullptr) {
        return false;
    }
    // Nested dialogs (a dialog opened from a dialog) restore the outer one.
    K3Dialog* outer = current_;
    current_ = view.get();
    const int result = view->exec();
    current_ = outer;
    return result == QDialog::Accepted || result == 1;
}

} // namespace support::ui

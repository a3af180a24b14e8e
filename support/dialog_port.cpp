#include "support/dialog_port.h"

namespace support {
namespace {

// Nobody is there to answer: every dialog is cancelled, so nothing changes.
class AbsentUserPort final : public DialogPort {
public:
    bool run(platform::HWND, DialogModel&) override { return false; }
};

DialogPort* g_port = nullptr;

} // namespace

void SetDialogPort(DialogPort* port) {
    g_port = port;
}

DialogPort& CurrentDialogPort() {
    static AbsentUserPort absent;
    return g_port != nullptr ? *g_port : absent;
}

bool ScriptedDialogPort::run(platform::HWND, DialogModel& model) {
    opened.push_back(model.templateId());
    while (!steps_.empty()) {
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        if (step(model) == Press::Cancel) {
            return false;
        }
        switch (model.ok()) {
        case DialogCheck::Accepted:
            return true;
        case DialogCheck::Failed:
            return false;
        case DialogCheck::Rejected:
            break; // the dialog stays open for the next step
        }
    }
    return false;
}

} // namespace support

#pragma once
// How program logic runs a dialog without knowing whether a window, a test script
// or nobody answers it. A dialog is a model (its fields, ranges, checks and
// result); the Qt layer shows a view bound to the model, tests fill the fields
// and press buttons from a script.

#include "platform/win_types.h"
#include "support/dialog_field.h"

#include <deque>
#include <functional>
#include <vector>

namespace support {

class DialogModel {
public:
    virtual ~DialogModel() = default;
    // The dialog template's number: what the view builds and the help context.
    virtual int templateId() const = 0;
    // OK pressed: checks the fields (showing message 14 on a wrong one and
    // keeping the dialog open) and takes the result when they are right.
    virtual DialogCheck ok() = 0;
};

class DialogPort {
public:
    virtual ~DialogPort() = default;
    // Runs the dialog modally over `owner`; true when it closed with OK (the
    // model then holds its result), false for Cancel or a page failure.
    virtual bool run(platform::HWND owner, DialogModel& model) = 0;
};

// Installs the port every dialog goes through (nullptr: the absent user, who
// cancels every dialog). The caller keeps ownership. Program thread only.
void SetDialogPort(DialogPort* port);
DialogPort& CurrentDialogPort();

// Runs `model` through the current port.
inline bool RunDialog(platform::HWND owner, DialogModel& model) {
    return CurrentDialogPort().run(owner, model);
}

// A dialog port for tests: each step fills the model's fields as a user would
// and says which button to press. OK goes through the model's checks; when they
// keep the dialog open the next step acts on the same dialog. With no step
// left, Cancel is pressed.
class ScriptedDialogPort final : public DialogPort {
public:
    enum class Press { Ok, Cancel };
    using Step = std::function<Press(DialogModel& model)>;

    ScriptedDialogPort() { SetDialogPort(this); }
    ~ScriptedDialogPort() override { SetDialogPort(nullptr); }
    ScriptedDialogPort(const ScriptedDialogPort&) = delete;
    ScriptedDialogPort& operator=(const ScriptedDialogPort&) = delete;

    void then(Step step) { steps_.push_back(std::move(step)); }
    // Fills a model of type M with `fill`, then presses OK.
    template <typename M>
    void thenOk(std::function<void(M&)> fill) {
        then([fill = std::move(fill)](DialogModel& m) {
            fill(dynamic_cast<M&>(m));
            return Press::Ok;
        });
    }
    void thenCancel() {
        then([](DialogModel&) { return Press::Cancel; });
    }

    bool run(platform::HWND owner, DialogModel& model) override;

    // Templates of the dialogs run so far, in order.
    std::vector<int> opened;

private:
    std::deque<Step> steps_;
};

} // namespace support

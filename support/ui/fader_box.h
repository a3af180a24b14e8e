#pragma once
// The fader box (template 1): one number on a horizontal scroll bar (101), its
// value line (102) and a hidden line holding the format id (103), with "&Ok",
// "&Cancel" and "&Help". Every move is handed to the owner at once for the
// kinds that report moves, so the owner can act while the user drags.
// GUI thread only.

#include "support/ui/k3_controls.h"
#include "support/ui/small_dialog_rules.h"

#include <functional>

class QScrollBar;

namespace support::ui {

class FaderBox : public K3Dialog {
    Q_OBJECT
public:
    // `kind` from FindFaderKind; `moved` gets each new position (called only
    // for the kinds with a message).
    FaderBox(QWidget* owner, const FaderKind& kind, int initial,
             std::function<void(int value)> moved = {});

    const FaderModel& model() const { return model_; }
    QScrollBar* bar() const { return bar_; }
    // The value the box ended with: the position on OK, kFaderCancelled on
    // Cancel or the close box.
    int endValue() const { return endValue_; }

private:
    void moveTo(int position);

    FaderModel model_;
    std::function<void(int)> moved_;
    QScrollBar* bar_;
    K3Static* value_;
    int endValue_ = kFaderCancelled;
};

// Runs the fader modally over `owner` and returns the chosen value, or
// `initial` on Cancel. Help calls `help`. A format id outside the table
// returns `initial` without showing anything.
int RunFader(QWidget* owner, int formatId, int initial, const std::function<void(int)>& moved,
             const std::function<void()>& help = {});

} // namespace support::ui

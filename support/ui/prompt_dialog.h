#pragma once
// The one-line text prompt (template 8, caption "Sonavel Plus 3.0"): the prompt
// (801) over an edit field (802) limited to size - 1 characters, with "&Ok",
// "&Cancel" and "&Help". GUI thread only.

#include "support/ui/k3_controls.h"

#include <functional>
#include <string>

class QLineEdit;

namespace support::ui {

class PromptDialog : public K3Dialog {
    Q_OBJECT
public:
    // `size` is the caller's buffer size (at most 90); the field takes size - 1
    // characters and starts with `text`.
    PromptDialog(QWidget* owner, const QString& prompt, const QString& text, int size);
    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_;
};

// GETSTRING: on OK the edited text replaces `buffer` (UTF-8) and the answer is
// true; on Cancel or the close box `buffer` is left and the answer is false.
bool RunPrompt(QWidget* owner, const std::string& prompt, std::string& buffer, int size,
               const std::function<void()>& help = {});

} // namespace support::ui

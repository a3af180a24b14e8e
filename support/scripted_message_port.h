#pragma once
// A message-box port for tests of program logic: it records every box and
// answers from a script, so questions can be answered without a display.

#include "support/message_box.h"

#include <deque>
#include <vector>

namespace support {

class ScriptedMessagePort final : public MessageBoxPort {
public:
    // Installs itself as the current port for its lifetime.
    ScriptedMessagePort() { SetMessageBoxPort(this); }
    ~ScriptedMessagePort() override { SetMessageBoxPort(nullptr); }
    ScriptedMessagePort(const ScriptedMessagePort&) = delete;
    ScriptedMessagePort& operator=(const ScriptedMessagePort&) = delete;

    // The next box is answered by pressing the visible button whose result is
    // `buttonId` (IDOK, IDCANCEL, IDYES, IDNO), or by Escape for kEscape.
    static constexpr int kEscape = -100;
    void answer(int buttonId) { script_.push_back(buttonId); }

    int show(const MessageBoxView& view) override {
        shown.push_back(view);
        if (script_.empty()) {
            return ConsoleMessageBoxPort::defaultAnswer(view);
        }
        const int wanted = script_.front();
        script_.pop_front();
        if (wanted == kEscape) {
            return kEscapeResult;
        }
        for (int position = 0; position < 3; ++position) {
            if (PressButton(view, position) == wanted) {
                return wanted;
            }
        }
        // The script asked for a button the box does not have: a fault in the
        // test or in the layout, made visible by a result no caller expects.
        return kBoxFailed;
    }

    void showAbout(HWND owner, int program) override { about.push_back({owner, program}); }

    struct About {
        HWND owner;
        int program;
    };
    std::vector<MessageBoxView> shown;
    std::vector<About> about;

private:
    std::deque<int> script_;
};

} // namespace support

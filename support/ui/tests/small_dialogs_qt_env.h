#pragma once
// What the small dialogs' tests share: one QApplication on the offscreen
// platform, a way to act on a modal box once its own loop runs, and an owner
// window handle that records the messages sent to it.

#include "platform/messages.h"
#include "platform/tests/offscreen_qt_env.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace support::ui::test {

// Runs `act` on the modal box as soon as it is up; gives up (failing the test)
// after many turns so a box that never shows cannot hang the test.
inline void WhenBoxIsUp(std::function<void(QWidget* box)> act, int turnsLeft = 1000) {
    QTimer::singleShot(0, [act = std::move(act), turnsLeft]() mutable {
        if (QWidget* box = QApplication::activeModalWidget(); box != nullptr) {
            act(box);
        } else if (turnsLeft > 0) {
            WhenBoxIsUp(std::move(act), turnsLeft - 1);
        } else {
            ADD_FAILURE() << "no modal box came up";
        }
    });
}

struct Sent {
    platform::UINT message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
};

// A top-level window handle whose procedure keeps every message and hands it
// to `also` (when set) to answer.
class RecordingWindow {
public:
    explicit RecordingWindow(const char* className = "SV30REEL") {
        handle = platform::CreateWindowHandle(
            {0, className, "owner",
             [this](platform::HWND, platform::UINT m, platform::WPARAM w,
                    platform::LPARAM l) -> platform::LRESULT {
                 sent.push_back({m, w, l});
                 if (also) {
                     also(m, w, l);
                 }
                 return 0;
             }});
    }
    ~RecordingWindow() { platform::DestroyWindowHandle(handle); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    std::vector<platform::WPARAM> values(platform::UINT message) const {
        std::vector<platform::WPARAM> out;
        for (const Sent& s : sent) {
            if (s.message == message) {
                out.push_back(s.wParam);
            }
        }
        return out;
    }

    platform::HWND handle = 0;
    std::vector<Sent> sent;
    std::function<void(platform::UINT, platform::WPARAM, platform::LPARAM)> also;
};

} // namespace support::ui::test

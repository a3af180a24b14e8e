/*
 * Connects the handle-based entry points to the Qt dialogs. Each one turns the owner handle into a
 * widget with OwnerWidget, runs the matching Run function, and answers the owner through
 * platform::SendMessage. Every Help button gets the callback from helpTo. METERBOX also creates a
 * window handle for the meter, so the owner can drive the meter with messages sent to that handle.
 * FADERBOX reports each move to the owner and then the final value.
 */
#include "support/ui/small_dialogs.h"

#include "platform/messages.h"
#include "support/string_table.h"
#include "support/ui/qt_message_box.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstring>

namespace support::ui {
namespace {

// The owner handle is captured by value, so the callback stays usable after this function returns.
std::function<void()> helpTo(platform::HWND owner) {
    return [owner] { platform::SendMessage(owner, UM_DIALOGHELP, 0, 0); };
}

// The explicit length is passed, so the view does not need a terminating zero.
QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

int FADERBOX(platform::HWND owner, platform::DWORD parameter) {
    // The low word is cast to int16 before it widens, so 0xFFFF becomes -1. For example, parameter
    // 0x0038FFFF gives format 56 and initial -1.
    const int formatId = platform::HIWORD(parameter);
    const int initial = static_cast<std::int16_t>(platform::LOWORD(parameter));
    const FaderKind* kind = FindFaderKind(formatId);
    // An unknown format id shows no dialog and sends no message; the caller gets its initial value
    // back.
    if (kind == nullptr) {
        return initial;
    }
    const auto tell = [owner, kind](int value) {
        if (kind->message != 0) {
            platform::SendMessage(owner, kind->message, static_cast<platform::WPARAM>(value), 0);
        }
    };
    const int value = RunFader(OwnerWidget(owner), formatId, initial, tell, helpTo(owner));
    // The end value is sent once more after the dialog closes, so the owner hears the answer even
    // if no move was made.
    tell(value);
    return value;
}

void METERBOX(platform::HWND owner, int titleId) {
    RunMeterBox(OwnerWidget(owner), text(LoadK3String(titleId)), [owner](MeterBox& box) {
        // The meter's own handle, through which the owner reports.
        const platform::HWND meter = platform::CreateWindowHandle(
            {owner, "K3Dialog", box.windowTitle().toStdString(),
             [&box](platform::HWND, platform::UINT message, platform::WPARAM,
                    platform::LPARAM lParam) -> platform::LRESULT {
                 if (message == UM_METERPROGRESS) {
                     const auto packed = static_cast<platform::DWORD>(lParam);
                     // Done is in the high word and total in the low word. For example, lParam
                     // 0x00320064 gives done 50 and total 100.
                     box.setProgress(platform::HIWORD(packed), platform::LOWORD(packed));
                 } else if (message == UM_METEREND) {
                     box.finish();
                 }
                 return 0;
             }});
        QObject::connect(&box, &MeterBox::ended, &box, [owner, meter] {
            // The handle is destroyed before the owner is told, so it is already gone while the
            // owner handles the answering 0x419.
            platform::DestroyWindowHandle(meter);
            platform::SendMessage(owner, UM_METEREND, 0, 0);
        });
        // The owner does its work while handling this message, sending its reports to `meter`.
        platform::SendMessage(owner, UM_METERSTART, meter, 0);
    });
}

platform::WORD SETSYNC(platform::HWND owner, platform::BYTE current, platform::DWORD capabilities) {
    return RunSyncDialog(OwnerWidget(owner), current, capabilities, helpTo(owner));
}

platform::BOOL GETSTRING(platform::HWND owner, const char* prompt, char* buffer, int size) {
    // This answers 0, as on Cancel, and shows no prompt.
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const int limit = PromptLimit(size);
    // strnlen stops at the limit, so at most size - 1 bytes are read. For example, size 10 gives
    // limit 9.
    std::string edited(buffer, strnlen(buffer, static_cast<std::size_t>(limit)));
    if (!RunPrompt(OwnerWidget(owner), prompt == nullptr ? std::string() : prompt, edited, size,
                   helpTo(owner))) {
        return 0;
    }
    // The field counts characters; the buffer counts bytes.
    const std::size_t n = std::min(edited.size(), static_cast<std::size_t>(limit));
    std::memcpy(buffer, edited.data(), n);
    // The terminator goes at index n, which is at most limit, that is size - 1, so it stays inside
    // the buffer.
    buffer[n] = '\0';
    return 1;
}

void CENTERWINDOW(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    // A top-level window uses its parent's top-level frame. A child uses the parent's rect, which
    // is in the parent's own coordinates. With no parent it uses the screen's free area, and with
    // no screen it is not moved.
    QRect area;
    const QWidget* parent = window->parentWidget();
    if (parent != nullptr) {
        area = window->isWindow() ? parent->window()->frameGeometry() : parent->rect();
    } else if (const QScreen* screen = window->screen(); screen != nullptr) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    const QRect box = window->isWindow() ? window->frameGeometry() : window->geometry();
    // QRect's right and bottom are inclusive, so +1 gives edges one past the last pixel: an area
    // 0..99 passes right = 100.
    const Point at = CentredPosition({area.left(), area.top(), area.right() + 1, area.bottom() + 1},
                                     box.width(), box.height());
    window->move(at.x, at.y);
}

int ShowAboutBox(platform::HWND owner, int program) {
    return RunAboutBox(OwnerWidget(owner), program);
}

} // namespace support::ui

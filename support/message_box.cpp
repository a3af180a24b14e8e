#include "support/message_box.h"

#include "platform/messages.h"
#include "support/string_table.h"

#include <cstdio>

namespace support {
namespace {

MessageBoxPort* g_port = nullptr;

BoxIcon iconFromStyle(WORD style) {
    switch ((style >> 4) & 0x0F) {
    case 1:
        return BoxIcon::Stop;
    case 2:
        return BoxIcon::Question;
    case 3:
        return BoxIcon::Exclamation;
    case 4:
        return BoxIcon::Information;
    default:
        return BoxIcon::None;
    }
}

BoxButton button(int stringId, int id) {
    return BoxButton{true, std::string(LoadK3String(stringId)), id};
}

BoxButton hidden(BoxButton b) {
    b.visible = false;
    return b;
}

// The box's dialog template has "&OK", "&Cancel" and "&Help" from left to right;
// the style's low nibble relabels and renumbers them.
std::array<BoxButton, 3> buttonsFromStyle(WORD style) {
    const BoxButton ok = button(sid::kOk, IDOK);
    const BoxButton cancel = button(sid::kCancel, IDCANCEL);
    const BoxButton help = button(sid::kHelp, IDHELP);
    switch (style & 0x0F) {
    case MB_OK:
        return {hidden(ok), ok, hidden(help)};
    case MB_OKCANCEL:
        return {ok, hidden(cancel), button(sid::kCancel, IDCANCEL)};
    case MB_YESNOCANCEL:
        return {button(sid::kYes, IDYES), button(sid::kNo, IDNO), button(sid::kCancel, IDCANCEL)};
    case MB_YESNO:
        return {button(sid::kYes, IDYES), hidden(cancel), button(sid::kNo, IDNO)};
    default:
        return {ok, cancel, help};
    }
}

} // namespace

MessageBoxView LayOutMessageBox(HWND owner, const char* text, const char* heading,
                                const char* extra, WORD style) {
    MessageBoxView view;
    view.owner = owner;
    view.icon = iconFromStyle(style);
    view.buttons = buttonsFromStyle(style);
    // The caption and right icon come from the program's main window even when
    // the owner is one of its dialogs.
    if (platform::IsWindow(owner)) {
        const HWND top = platform::GetTopLevelWindow(owner);
        view.caption = platform::GetWindowText(top);
        view.iconClass = platform::GetClassName(top);
    }
    if (heading != nullptr) {
        view.heading = heading;
    }
    if (text != nullptr) {
        view.text = text;
    }
    if (extra != nullptr) {
        view.extra = extra;
    }
    return view;
}

int PressButton(const MessageBoxView& view, int position) {
    if (position < 0 || position > 2) {
        return 0;
    }
    const BoxButton& b = view.buttons[static_cast<std::size_t>(position)];
    if (!b.visible || b.id == IDHELP) {
        return 0;
    }
    return b.id;
}

void SetMessageBoxPort(MessageBoxPort* port) {
    g_port = port;
}

MessageBoxPort& CurrentMessageBoxPort() {
    static ConsoleMessageBoxPort console;
    return g_port != nullptr ? *g_port : console;
}

MessageBoxPort& InstalledMessageBoxPort() {
    class Installed final : public MessageBoxPort {
    public:
        int show(const MessageBoxView& view) override { return CurrentMessageBoxPort().show(view); }
        void showAbout(HWND owner, int program) override {
            CurrentMessageBoxPort().showAbout(owner, program);
        }
    };
    static Installed installed;
    return installed;
}

int ConsoleMessageBoxPort::defaultAnswer(const MessageBoxView& view) {
    int fallback = 0;
    for (const BoxButton& b : view.buttons) {
        if (!b.visible) {
            continue;
        }
        if (b.id == IDCANCEL) {
            return IDCANCEL;
        }
        if (b.id == IDNO || (b.id == IDOK && fallback != IDNO)) {
            fallback = b.id;
        }
    }
    return fallback != 0 ? fallback : kEscapeResult;
}

int ConsoleMessageBoxPort::show(const MessageBoxView& view) {
    std::string line = view.heading;
    if (!view.text.empty()) {
        line += line.empty() ? view.text : ": " + view.text;
    }
    if (!view.extra.empty()) {
        const bool spaced = line.empty() || line.back() == ' ';
        line += spaced ? view.extra : " " + view.extra;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return defaultAnswer(view);
}

void ConsoleMessageBoxPort::showAbout(HWND, int program) {
    std::fprintf(stderr, "%s\n", std::string(LoadK3String(program)).c_str());
}

int K3MESSAGEBOX(HWND window, const char* text, const char* heading, const char* extra,
                 WORD style) {
    return CurrentMessageBoxPort().show(LayOutMessageBox(window, text, heading, extra, style));
}

} // namespace support

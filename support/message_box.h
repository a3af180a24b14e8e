#pragma once
// The suite's message box: what it shows for a given owner, text, heading, extra
// line and style, which button ends it with which result, and the port through
// which a real window (or a test script, or the console) shows it.

#include "platform/win_types.h"

#include <array>
#include <string>

namespace support {

using platform::HWND;
using platform::WORD;

// Style bits, in the layout of the old message-box flags.
inline constexpr WORD MB_OK = 0x00;
inline constexpr WORD MB_OKCANCEL = 0x01;
inline constexpr WORD MB_YESNOCANCEL = 0x03;
inline constexpr WORD MB_YESNO = 0x04;
inline constexpr WORD MB_ICONSTOP = 0x10;
inline constexpr WORD MB_ICONQUESTION = 0x20;
inline constexpr WORD MB_ICONEXCLAMATION = 0x30;
inline constexpr WORD MB_ICONINFORMATION = 0x40;

// Button identifiers that end a box.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 8;
// What a box that could not be shown returns.
inline constexpr int kBoxFailed = -1;

// Control ids of the box (object names of the Qt view).
inline constexpr int kLeftIconId = 501;
inline constexpr int kRightIconId = 502;
inline constexpr int kHeadingId = 503;
inline constexpr int kTextId = 504;
inline constexpr int kExtraId = 505;

enum class BoxIcon { None, Stop, Question, Exclamation, Information };

struct BoxButton {
    bool visible = true;
    std::string label; // "&OK", "&Cancel", ...
    int id = 0;        // result when pressed; IDHELP does not end the box
};

// Everything the box shows. Buttons are left, middle, right.
struct MessageBoxView {
    HWND owner = 0;
    std::string caption;   // the owner's top-level window caption
    std::string iconClass; // class of that window; its icon is the right icon
    BoxIcon icon = BoxIcon::None;
    std::string heading; // control 503
    std::string text;    // control 504
    std::string extra;   // control 505
    std::array<BoxButton, 3> buttons;
};

// Builds the view the box shows; null strings leave their line empty.
MessageBoxView LayOutMessageBox(HWND owner, const char* text, const char* heading,
                                const char* extra, WORD style);

// The result of pressing the button at `position` (0 left, 1 middle, 2 right):
// its id if it ends the box, 0 if it is hidden or does nothing (Help).
int PressButton(const MessageBoxView& view, int position);
// Escape (and the window's close box) ends any box with IDCANCEL.
inline constexpr int kEscapeResult = IDCANCEL;

// How a box reaches the user. The Qt layer shows windows; tests answer from a
// script; command-line tools print to standard error.
class MessageBoxPort {
public:
    virtual ~MessageBoxPort() = default;
    // Shows the box modally and returns the id of the button that closed it.
    virtual int show(const MessageBoxView& view) = 0;
    // Shows the About box of `program` (1 player, 2 sequencer, 3 notation);
    // returns when the user closes it.
    virtual void showAbout(HWND owner, int program) = 0;
};

// Installs the port every box goes through (nullptr: the console port). The
// caller keeps ownership. Program thread only.
void SetMessageBoxPort(MessageBoxPort* port);
MessageBoxPort& CurrentMessageBoxPort();
// A port that passes every box on to the port installed at the time it is
// shown (CurrentMessageBoxPort): the message boxes of a host that has no
// windows of its own.
MessageBoxPort& InstalledMessageBoxPort();

// Prints boxes to standard error as "heading: text" and answers as an absent user
// would: Cancel where the box has it, else No, else OK.
class ConsoleMessageBoxPort final : public MessageBoxPort {
public:
    int show(const MessageBoxView& view) override;
    void showAbout(HWND owner, int program) override;
    // The answer an absent user gives to this view.
    static int defaultAnswer(const MessageBoxView& view);
};

// Shows the box through the current port; returns the button id.
int K3MESSAGEBOX(HWND window, const char* text, const char* heading, const char* extra, WORD style);

} // namespace support

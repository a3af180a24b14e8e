#pragma once
// The suite's message box as a Qt dialog of the kit: the port a Qt program
// installs with support::SetMessageBoxPort, and the registry that tells it which
// widget stands for a program window handle, so the box is modal over that
// window. GUI thread only.

#include "support/message_box.h"

#include <QPixmap>
#include <QString>

class QWidget;

namespace support::ui {

// Tells the message box which widget shows `window`. A widget that is destroyed
// drops out by itself; nullptr forgets the handle.
void RegisterOwnerWidget(HWND window, QWidget* widget);
// The widget of `window`, or of its nearest registered parent; nullptr if none.
QWidget* OwnerWidget(HWND window);

// The left icon of a box (stop sign, question mark, exclamation mark,
// information sign), drawn in code; a null pixmap for BoxIcon::None.
QPixmap DrawBoxIcon(BoxIcon icon);
// The icon of a program's main-window class ("SV30REEL", "SV30COMP",
// "SV30JUKE"); a plain frame for any other class.
QPixmap DrawClassIcon(const std::string& className);

class QtMessageBoxPort final : public MessageBoxPort {
public:
    // Shows a modal box (controls 501-505 and the visible buttons, with their ids
    // as object names) over the owner's widget, or application-modal when the
    // owner has none. Returns the pressed button's id; Escape and the close box
    // give 2; Help does nothing.
    int show(const MessageBoxView& view) override;
    // The About box: the program's title and an OK button.
    void showAbout(HWND owner, int program) override;
};

} // namespace support::ui

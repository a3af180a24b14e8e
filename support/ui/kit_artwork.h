#pragma once
// The control kit's own button pictures: OK (1), Cancel (2), Help (8), Open
// (9), Save (10), Save As (11) and New (12). A kit button with one of these ids
// shows its picture instead of a text; the pictures carry a small sign and the
// button's word, drawn in code on the kit's light-gray face with a raised
// bevel (sunken when pressed). GUI thread only (QPixmap).

#include <QPixmap>
#include <QSize>
#include <string_view>

namespace support::ui {

// True for the ids that have a picture of the kit.
bool HasKitPicture(int buttonId);
// The size of a button's picture in device-independent pixels: 41 x 30 for OK,
// 92 x 30 for Save As, 72 x 30 for the others; an empty size for other ids.
QSize KitPictureSize(int buttonId);
// The picture of button `buttonId`, up or pressed, drawn for a screen of this
// device pixel ratio (2 on a high-resolution screen); a null pixmap for an id
// without one.
QPixmap KitButtonPicture(int buttonId, bool pressed = false, qreal devicePixelRatio = 1.0);
// The id of a picture by its name: "OK", "Cancel", "Help", "Open", "Save",
// "Save As" and "New" (case ignored); 0 for another name.
int KitPictureId(std::string_view name);

} // namespace support::ui

#pragma once
// The About box (template 4, caption "Sonavel Plus 3.0"): the program's title,
// its version and what it is, over one "&Ok" button. OK or the close box ends
// it with 1. GUI thread only.

#include "support/ui/k3_controls.h"

namespace support::ui {

// Text lines of the box, by control id.
inline constexpr int kAboutTitleId = 401;   // the program's title (string 1, 2 or 3)
inline constexpr int kAboutVersionId = 402; // "Version 3.0"
inline constexpr int kAboutSuiteId = 403;   // "A MIDI music suite for Linux"

class AboutBox : public K3Dialog {
    Q_OBJECT
public:
    // `program`: 1 player, 2 sequencer, 3 notation.
    AboutBox(QWidget* owner, int program);
};

// ABOUTDLGFUNC's run: shows the box modally over `owner`; returns 1.
int RunAboutBox(QWidget* owner, int program);

} // namespace support::ui

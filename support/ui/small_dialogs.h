#pragma once
// The support library's small shared dialogs as the programs call them, by
// window handle: each runs modally over the owner's widget (see
// RegisterOwnerWidget), centred over it, and talks back to the owner with the
// messages the suite defines (sent with platform::SendMessage).
//
//   FADERBOX        one number on a fader; each move as 0x41B-0x41E
//   METERBOX        the progress meter the owner drives (0x418, 0x419, 0x41A)
//   SETSYNC         the clock-source choice
//   GETSTRING       a one-line text prompt
//   CENTERWINDOW    centres a window over its parent or owner
//   EDITMIDIMAPPER  our MIDI mapper editor (mapper_editor.h)
//   ShowAboutBox    the About box (message 35)
//   USE_K3DLL / UNUSE_K3DLL  the use count (small_dialog_rules.h)
//
// Every Help button sends 0x429 to the owner. GUI thread only.

#include "platform/win_types.h"
#include "support/ui/about_box.h"
#include "support/ui/fader_box.h"
#include "support/ui/mapper_editor.h"
#include "support/ui/meter_box.h"
#include "support/ui/prompt_dialog.h"
#include "support/ui/small_dialog_rules.h"
#include "support/ui/sync_dialog.h"

class QWidget;

namespace support::ui {

// FADERBOX: `parameter` holds the format id (56-68) in the high word and the
// initial value (a signed 16-bit number) in the low word. Returns the chosen
// value, or the initial one on Cancel; for the kinds with a message, each move
// and finally the returned value are sent to the owner as that message with
// the value as wParam (a negative value as its 32-bit two's complement).
int FADERBOX(platform::HWND owner, platform::DWORD parameter);

// METERBOX: shows the meter titled with string `titleId` and returns when the
// owner ends it. Once up, the meter sends 0x41A to the owner with wParam = the
// meter's own window handle; the owner works while handling it and sends 0x418
// to that handle (lParam: done in the high word, total in the low word) and
// finally 0x419, which the meter answers with 0x419 to the owner.
void METERBOX(platform::HWND owner, int titleId);

// SETSYNC: the chosen clock source (0x80, 0x81, 0x82), or `current` on Cancel.
platform::WORD SETSYNC(platform::HWND owner, platform::BYTE current, platform::DWORD capabilities);

// GETSTRING: `buffer` holds a zero-terminated text of at most size - 1 bytes
// (size at most 90). On OK the edited text is copied back (cut to size - 1
// bytes) and the answer is nonzero; on Cancel 0 and `buffer` is left.
platform::BOOL GETSTRING(platform::HWND owner, const char* prompt, char* buffer, int size);

// CENTERWINDOW: the window's centre on its parent's (or owner's) window
// rectangle's centre, each coordinate at least 0, converted to the parent's
// client coordinates for a child window. A window without a parent is centred
// on its screen.
void CENTERWINDOW(QWidget* window);

// The About box of `program` (1 player, 2 sequencer, 3 notation); returns 1.
int ShowAboutBox(platform::HWND owner, int program);

} // namespace support::ui

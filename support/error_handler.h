#pragma once
// ERROR_HANDLER: turns one of the suite's message numbers into the heading, text
// and buttons of a message box, shows it, and returns what the caller may test.
//
// Layers that fail keep a message number in their lastError (or a StatusPair);
// the program passes it here with its main window (or the dialog in front) and a
// parameter, usually 0.

#include "platform/win_types.h"

#include <cstdint>
#include <string>

namespace support {

using platform::DWORD;
using platform::HWND;
using platform::WORD;

// A message number's parameter. 32 bits for most numbers; number 33 carries a
// pointer to a file name, so the type is pointer-wide.
using MessageParam = std::intptr_t;

// Number 14's parameter: the smallest allowed value in the high word, the largest
// in the low word, each read back as a signed 16-bit number.
MessageParam RangeParam(int minimum, int maximum);
// Number 33's parameter: the file name shown in the question (nullptr: none).
MessageParam FileNameParam(const char* name);
// Number 35's parameter: the About box of program 1 player, 2 sequencer, 3 notation.
MessageParam AboutParam(int program);

// Sent to the owner window with number 54: lParam points at a buffer of
// kDeviceNameBuffer bytes that the program fills with the output device's name.
inline constexpr platform::UINT UM_GETDEVICENAME = 0x42B;
inline constexpr std::size_t kDeviceNameBuffer = 90;

// What the box for a number shows.
struct MessageContent {
    bool defined = true; // false: the undefined-error box
    bool about = false;  // number 35: the About box instead of a message
    std::string heading;
    std::string text;
    WORD style = 0x30;
    bool returnsButton = false; // the caller gets the button id back
};

// Builds the content for a number without showing anything. Reads the last
// file error, K3.INI's MPUIRQ or the device name as the number requires; for 34
// the text is the detail line the failed reader left (platform/file_fault.h),
// empty when it left none.
MessageContent BuildMessage(HWND window, WORD number, MessageParam parameter);

// Shows the box; returns the button id for the numbers that ask (8, 14, 18, 28,
// 33, 55, 63), 1 when an About box was closed, 0 for all others.
int ERROR_HANDLER(HWND window, WORD number, MessageParam parameter);

} // namespace support

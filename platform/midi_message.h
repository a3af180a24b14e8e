#pragma once
// Short MIDI messages as the output and input calls pass them: one packed
// 32-bit word, status in the low byte (or, in running-status form, the first data
// byte there and no status at all). Plain functions over values: no state, no
// allocation, usable from any thread.

#include "platform/mmsystem.h"

#include <cstddef>
#include <cstdint>

namespace platform::mm {

// One short message, at most three bytes.
struct MidiBytes {
    std::uint8_t byte[3] = {};
    std::uint8_t length = 0;
};

// How many data bytes follow a status byte: 2 for 0x8n, 0x9n, 0xAn, 0xBn, 0xEn
// and 0xF2; 1 for 0xCn, 0xDn, 0xF1 and 0xF3; 0 for the other system messages;
// -1 for what cannot travel as a short message (a data byte, 0xF0, 0xF7).
int DataByteCount(std::uint8_t status);

// The running status after sending `status` when it was `previous` (0 = none):
// channel messages set it, system common messages clear it, real-time messages
// leave it as it was.
std::uint8_t NextRunningStatus(std::uint8_t previous, std::uint8_t status);

// A packed word taken apart.
struct DecodedMessage {
    MidiBytes sent; // the bytes as the caller sent them (no status in running form)
    MidiBytes full; // the complete message with its status
    bool runningForm = false;
};

// Decodes `packed` given the handle's running status. A status in the low byte
// gives the full form; a data byte there gives the running-status form, whose
// status is `runningStatus`. Bytes past the message's length are ignored.
// MMSYSERR_INVALPARAM for a running-status form with no running status, for
// 0xF0/0xF7, and for a data byte with its top bit set.
MMRESULT DecodeShortMessage(DWORD packed, std::uint8_t runningStatus, DecodedMessage* out);

// Packs status, data1 and data2 as the calls expect them.
constexpr DWORD PackShortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return DWORD{status} | (DWORD{data1} << 8) | (DWORD{data2} << 16);
}

// Writes the bytes as upper-case hex pairs separated by single blanks
// ("90 3C 64") into out (at least 9 characters); returns the length written.
std::size_t FormatHexBytes(const MidiBytes& bytes, char* out);

} // namespace platform::mm

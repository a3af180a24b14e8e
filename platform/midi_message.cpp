/*
 * Classifies status bytes by how many data bytes follow them, tracks running status, and takes a
 * packed short-message word apart into the bytes the caller wrote and the complete message with
 * its status restored. DecodeShortMessage relies on DataByteCount both to reject what cannot be a
 * short message and to know how many data bytes to check and copy. FormatHexBytes turns either
 * form into text. There is no shared state.
 */
#include "platform/midi_message.h"

namespace platform::mm {

int DataByteCount(std::uint8_t status) {
    if (status < 0x80) {
        return -1;
    }
    // Channel messages are told apart by their high nibble alone, so 0x93 gives 2; only 0xF0-0xFF
    // reach the second switch.
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
        return 2;
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        break;
    }
    switch (status) {
    case 0xF0:
    case 0xF7:
        return -1; // system exclusive needs a long-message buffer
    case 0xF2:
        return 2;
    case 0xF1:
    case 0xF3:
        return 1;
    default:
        // Real-time and undefined system bytes, such as 0xF8 or 0xF6, carry no data.
        return 0;
    }
}

std::uint8_t NextRunningStatus(std::uint8_t previous, std::uint8_t status) {
    if (status < 0xF0) {
        return status;
    }
    if (status < 0xF8) {
        return 0;
    }
    return previous;
}

MMRESULT DecodeShortMessage(DWORD packed, std::uint8_t runningStatus, DecodedMessage* out) {
    const std::uint8_t b0 = packed & 0xFF;
    const std::uint8_t b1 = (packed >> 8) & 0xFF;
    const std::uint8_t b2 = (packed >> 16) & 0xFF;
    // The result is built in d and copied to *out only at the end, so every error return leaves
    // *out untouched.
    DecodedMessage d;
    std::uint8_t status = b0;
    if (b0 < 0x80) {
        // A data byte in the low byte needs a running channel status; 0 (none) or a system status
        // is rejected.
        if (runningStatus < 0x80 || runningStatus >= 0xF0) {
            return MMSYSERR_INVALPARAM;
        }
        status = runningStatus;
        d.runningForm = true;
    }
    const int dataCount = DataByteCount(status);
    if (dataCount < 0) {
        return MMSYSERR_INVALPARAM;
    }
    // In running form the data sit one byte lower: packed 0x00403C with running status 0x90 gives
    // data 3C 40 and the full message 90 3C 40.
    const std::uint8_t data[2] = {d.runningForm ? b0 : b1, d.runningForm ? b1 : b2};
    for (int i = 0; i < dataCount; ++i) {
        if (data[i] >= 0x80) {
            return MMSYSERR_INVALPARAM;
        }
    }
    d.full.byte[0] = status;
    d.full.length = static_cast<std::uint8_t>(1 + dataCount);
    for (int i = 0; i < dataCount; ++i) {
        d.full.byte[1 + i] = data[i];
    }
    // sent keeps only the data bytes, so its length is dataCount and not 1 + dataCount.
    if (d.runningForm) {
        d.sent.length = static_cast<std::uint8_t>(dataCount);
        for (int i = 0; i < dataCount; ++i) {
            d.sent.byte[i] = data[i];
        }
    } else {
        d.sent = d.full;
    }
    *out = d;
    return MMSYSERR_NOERROR;
}

std::size_t FormatHexBytes(const MidiBytes& bytes, char* out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::size_t n = 0;
    // At most three pairs are written, so the longest text is 8 characters plus the terminator.
    for (std::uint8_t i = 0; i < bytes.length && i < 3; ++i) {
        if (i > 0) {
            out[n++] = ' ';
        }
        out[n++] = kDigits[bytes.byte[i] >> 4];
        out[n++] = kDigits[bytes.byte[i] & 0x0F];
    }
    out[n] = '\0';
    return n;
}

} // namespace platform::mm

#pragma once
// How K3_MULTI turns the multimedia system's device errors into the message
// numbers that MPU_PRESENT and MPU_GET_RIGHTS report.

#include "drivers/contract/driver_contract.h"
#include "platform/message_numbers.h"
#include "platform/mmsystem.h"

namespace drivers::k3_multi {

// The output error that stands for "the mapper failed, a device opened instead".
inline constexpr platform::MMRESULT kFellBackToDevice = 262;

// 0 when an input opened; otherwise the last input error's number.
constexpr WORD InputWarning(platform::MMRESULT error) {
    switch (error) {
    case platform::MMSYSERR_NOERROR:
        return 0;
    case platform::MMSYSERR_BADDEVICEID:
        return 44;
    case platform::MMSYSERR_ALLOCATED:
        return 42;
    case platform::MMSYSERR_NODRIVER:
    case platform::MIDIERR_NOMAP:
        return 45;
    case platform::MMSYSERR_NOMEM:
        return 43;
    case platform::MIDIERR_NODEVICE:
        return 46;
    default:
        return msg::kDeviceError;
    }
}

constexpr WORD OutputWarning(platform::MMRESULT error) {
    switch (error) {
    case platform::MMSYSERR_NOERROR:
        return 0;
    case platform::MMSYSERR_BADDEVICEID:
        return 49;
    case platform::MMSYSERR_ALLOCATED:
        return 47;
    case platform::MMSYSERR_NODRIVER:
    case platform::MIDIERR_NOMAP:
        return 50;
    case platform::MMSYSERR_NOMEM:
        return 48;
    case platform::MIDIERR_NODEVICE:
        return 51;
    case kFellBackToDevice:
        return msg::kFellBackToDevice;
    default:
        return msg::kDeviceError;
    }
}

// Output errors after which the MIDI-mapper command is not offered.
constexpr bool MapperUnavailable(platform::MMRESULT error) {
    return error == platform::MMSYSERR_NODRIVER || error == platform::MIDIERR_NOMAP;
}

// An output is usable with no warning, or after falling back to a device.
constexpr bool OutputUsableAfter(WORD outputWarning) {
    return outputWarning == 0 || outputWarning == msg::kFellBackToDevice;
}

// MPU_PRESENT: (0, output warning) when neither an input nor an output is usable,
// else (1, the output warning if any, else the input warning).
constexpr StatusPair Presence(bool inputUsable, bool outputUsable, WORD inputWarning,
                              WORD outputWarning) {
    if (!inputUsable && !outputUsable) {
        return StatusPair{false, outputWarning};
    }
    return StatusPair{true, outputWarning != 0 ? outputWarning : inputWarning};
}

} // namespace drivers::k3_multi

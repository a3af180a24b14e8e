#pragma once
// What stands behind an output handle: the soft synth, a capture log, a MIDI
// port, or the mapper. The handle layer (mmsystem_out.cpp) decodes each packed
// message, keeps the running status and the sounding notes, and hands the
// device both forms of the message.

#include "platform/midi_message.h"
#include "platform/mmsystem.h"

#include <memory>
#include <string>

namespace platform::mm {

class OutDevice {
public:
    OutDevice() = default;
    OutDevice(const OutDevice&) = delete;
    OutDevice& operator=(const OutDevice&) = delete;
    virtual ~OutDevice() = default;
    // Any thread (the timer, input and program threads may overlap). Must not
    // block or allocate.
    virtual MMRESULT send(const DecodedMessage& message) = 0;
    // Program thread: makes sure everything sent so far has reached its
    // destination (the capture log's file); nothing to do for most devices.
    virtual void flush() {}
    // Program thread (midiOutReset): a device made of other devices resets
    // those and returns true; false lets the handle layer silence this one.
    virtual bool resetParts() { return false; }
};

// A capture log at `path` (created or truncated); nullptr with *error set when
// the file cannot be created. The log is complete once the device is destroyed
// or flushed.
std::unique_ptr<OutDevice> OpenCaptureDevice(const std::string& path, MMRESULT* error);

// The soft synth, attached to the process's audio output while the device is
// open (the loaded synth is kept for the next open). nullptr with *error set
// (MMSYSERR_NODRIVER: no SoundFont or FluidSynth failed; MMSYSERR_ERROR: the
// audio output cannot start).
std::unique_ptr<OutDevice> OpenSoftSynthDevice(MMRESULT* error);
// Frees the kept synth (process exit). Program thread, with device 0 closed.
void FreeSoftSynth();

// The mapper over the devices its table names; opens them through the handle
// layer. Called by the handle layer with its open lock held.
std::unique_ptr<OutDevice> OpenMapperDevice(MMRESULT* error);

// ---- The handle layer, for devices built on other devices --------------------

// Opens / closes an output device for a device's own use; the open lock must be
// held (the caller is inside an open or close).
MMRESULT OpenPartOutput(UINT device, HMIDIOUT* out);
void ClosePartOutput(HMIDIOUT handle);
void ResetPartOutput(HMIDIOUT handle);
// The running status a handle is at (0 = none). Any thread.
std::uint8_t RunningStatusOf(HMIDIOUT handle);

// ---- For the configuration calls (program thread) ----------------------------

// Closes every output handle (mappers first) and forgets the port list.
void CloseAllOutputs();
// Flushes every open output device.
void FlushAllOutputs();
// The product name of an output device number (MIDI_MAPPER included).
std::string OutputDeviceName(UINT device);
// Closes every input handle and forgets the port list.
void CloseAllInputs();
// The product name of an input device number.
std::string InputDeviceName(UINT device);

} // namespace platform::mm

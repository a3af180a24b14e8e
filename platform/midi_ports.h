#pragma once
// The system's MIDI ports (the ALSA sequencer, through RtMidi).
//
// On a machine without the ALSA sequencer (no /dev/snd/seq, as in most
// containers and CI machines) there are simply no ports: nothing is opened and
// nothing is printed. RtMidi's errors never leave this file.

#include "platform/midi_devices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::mm {

// Program thread. The names of the ports that can be written to / read from.
std::vector<std::string> ListOutputPorts();
std::vector<std::string> ListInputPorts();

// Program thread. Opens the output port of that name (as listed); nullptr with
// *error set (MIDIERR_NODEVICE when it is gone, MMSYSERR_ERROR otherwise). The
// device sends every message in full, with its status byte.
std::unique_ptr<OutDevice> OpenOutputPort(const std::string& name, MMRESULT* error);

// Receives one short message on RtMidi's input thread.
using PortInputHandler = void (*)(void* context, std::uint8_t status, std::uint8_t data1,
                                  std::uint8_t data2);

class InputPort {
public:
    InputPort(const InputPort&) = delete;
    InputPort& operator=(const InputPort&) = delete;
    ~InputPort(); // closes the port; no handler call is running after it returns

    // Program thread. Opens the input port of that name; channel, system common
    // and real-time messages (MIDI clock included; not system exclusive or active
    // sensing) go to handler(context, ...) on RtMidi's thread.
    static std::unique_ptr<InputPort> Open(const std::string& name, PortInputHandler handler,
                                           void* context, MMRESULT* error);

    struct Impl;
    explicit InputPort(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::mm

#include "platform/midi_ports.h"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

namespace platform::mm {
namespace {

constexpr const char* kClientName = "Sonavel";

// RtMidi prints its errors and then throws unless an error callback is set;
// this one keeps stderr clean (failures are reported as return values).
void QuietErrors(RtMidiError::Type, const std::string&, void*) {}

// Asking for ALSA sequencer ports without /dev/snd/seq makes ALSA and RtMidi
// complain on stderr before failing; there can be no ports then anyway.
bool SequencerPresent() {
    return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

template <typename Port>
std::vector<std::string> ListPorts() {
    std::vector<std::string> names;
    if (!SequencerPresent()) {
        return names;
    }
    try {
        Port port(RtMidi::LINUX_ALSA, kClientName);
        port.setErrorCallback(&QuietErrors, nullptr);
        const unsigned count = port.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            names.push_back(port.getPortName(i));
        }
    } catch (const std::exception&) {
        names.clear(); // a sequencer that refuses clients has no ports for us
    }
    return names;
}

template <typename Port>
bool OpenByName(Port& port, const std::string& name, MMRESULT* error) {
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (port.getPortName(i) == name) {
            port.openPort(i, std::string(kClientName) + " " + name);
            if (port.isPortOpen()) {
                return true;
            }
            *error = MMSYSERR_ERROR;
            return false;
        }
    }
    *error = MIDIERR_NODEVICE;
    return false;
}

class OutputPortDevice final : public OutDevice {
public:
    explicit OutputPortDevice(std::unique_ptr<RtMidiOut> port) : port_(std::move(port)) {}

    MMRESULT send(const DecodedMessage& message) override {
        // The sequencer carries whole events, so running status is resolved here.
        try {
            port_->sendMessage(message.full.byte, message.full.length);
        } catch (const std::exception&) {
            return MMSYSERR_ERROR;
        }
        return MMSYSERR_NOERROR;
    }

private:
    std::unique_ptr<RtMidiOut> port_; // opened by the program thread, sent on by any
};

} // namespace

std::vector<std::string> ListOutputPorts() {
    return ListPorts<RtMidiOut>();
}

std::vector<std::string> ListInputPorts() {
    return ListPorts<RtMidiIn>();
}

std::unique_ptr<OutDevice> OpenOutputPort(const std::string& name, MMRESULT* error) {
    *error = MIDIERR_NODEVICE;
    if (!SequencerPresent()) {
        return nullptr;
    }
    try {
        auto port = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
        port->setErrorCallback(&QuietErrors, nullptr);
        if (!OpenByName(*port, name, error)) {
            return nullptr;
        }
        *error = MMSYSERR_NOERROR;
        return std::make_unique<OutputPortDevice>(std::move(port));
    } catch (const std::exception&) {
        *error = MMSYSERR_ERROR;
        return nullptr;
    }
}

struct InputPort::Impl {
    std::unique_ptr<RtMidiIn> port;
    PortInputHandler handler = nullptr;
    void* context = nullptr;

    // RtMidi's input thread.
    static void OnMessage(double, std::vector<unsigned char>* message, void* user) {
        const auto* impl = static_cast<const Impl*>(user);
        if (message == nullptr || message->empty() || message->size() > 3 || (*message)[0] < 0x80 ||
            (*message)[0] == 0xF0) {
            return;
        }
        const std::uint8_t d1 = message->size() > 1 ? (*message)[1] : 0;
        const std::uint8_t d2 = message->size() > 2 ? (*message)[2] : 0;
        impl->handler(impl->context, (*message)[0], d1, d2);
    }
};

InputPort::InputPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InputPort::~InputPort() {
    try {
        impl_->port->cancelCallback();
        impl_->port->closePort(); // joins RtMidi's input thread
    } catch (const std::exception&) {
        // Closing a port that vanished: nothing more to release.
    }
}

std::unique_ptr<InputPort> InputPort::Open(const std::string& name, PortInputHandler handler,
                                           void* context, MMRESULT* error) {
    *error = MIDIERR_NODEVICE;
    if (!SequencerPresent()) {
        return nullptr;
    }
    try {
        auto impl = std::make_unique<Impl>();
        impl->handler = handler;
        impl->context = context;
        impl->port = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
        impl->port->setErrorCallback(&QuietErrors, nullptr);
        impl->port->ignoreTypes(true, false, true); // keep MIDI clock, drop sysex and sensing
        impl->port->setCallback(&Impl::OnMessage, impl.get());
        if (!OpenByName(*impl->port, name, error)) {
            return nullptr;
        }
        *error = MMSYSERR_NOERROR;
        return std::make_unique<InputPort>(std::move(impl));
    } catch (const std::exception&) {
        *error = MMSYSERR_ERROR;
        return nullptr;
    }
}

} // namespace platform::mm

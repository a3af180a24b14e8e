// MIDI input handles: every MIDI input port, then the loopback input that
// InjectMidiInput feeds. Messages reach the callback only between midiInStart
// and midiInStop, stamped with the milliseconds since midiInStart on the clock
// in use. Port messages arrive on RtMidi's thread; loopback messages on the
// thread that injects them.
//
// Handles follow the output side's rules: (generation << 8) | (slot + 1); a
// deliverer announces itself in `users` before it checks the handle word, and
// close clears the handle word and waits for `users` to drain.

#include "platform/midi_clock.h"
#include "platform/midi_devices.h"
#include "platform/midi_message.h"
#include "platform/midi_output_form.h"
#include "platform/midi_ports.h"
#include "platform/mmsystem.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {
namespace mm {
namespace {

constexpr std::size_t kMaxInHandles = 32;

struct InSlot {
    std::atomic<HMIDIIN> handle{0};        // the live handle, 0 when closed
    std::atomic<std::uint32_t> users{0};   // deliverers inside the slot
    std::atomic<bool> started{false};      // program thread writes, deliverers read
    std::atomic<std::uint64_t> startNs{0}; // program thread writes at start
    MIDIINPROC callback = nullptr;         // gInLock; fixed while open
    DWORD_PTR instance = 0;                // gInLock; fixed while open
    UINT deviceId = 0;                     // gInLock
    std::uint32_t generation = 0;          // gInLock
    std::unique_ptr<InputPort> port;       // gInLock; null for the loopback
};

std::mutex gInLock; // program thread: open, close, start, stop
std::array<InSlot, kMaxInHandles> gIn;
std::vector<std::string> gInPorts; // gInLock
bool gInPortsListed = false;       // gInLock
std::atomic<HMIDIIN> gLoopback{0}; // the open loopback handle, 0 if none

const std::vector<std::string>& PortsLocked(bool refresh) {
    const bool anyOpen =
        std::any_of(gIn.begin(), gIn.end(), [](const InSlot& s) { return s.handle != 0; });
    if (!gInPortsListed || (refresh && !anyOpen)) {
        gInPorts = ListInputPorts();
        gInPortsListed = true;
    }
    return gInPorts;
}

InSlot* SlotOf(HMIDIIN handle) {
    const std::size_t index = (handle & 0xFF) - 1;
    if (handle == 0 || index >= kMaxInHandles || gIn[index].handle.load() != handle) {
        return nullptr;
    }
    return &gIn[index];
}

// Any thread: hands one message to the handle's callback if it is started.
void Deliver(HMIDIIN handle, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::size_t index = (handle & 0xFF) - 1;
    if (handle == 0 || index >= kMaxInHandles) {
        return;
    }
    InSlot& slot = gIn[index];
    slot.users.fetch_add(1);
    if (slot.handle.load() == handle && slot.started.load() && slot.callback != nullptr) {
        const std::uint64_t now = ClockNowNs();
        const std::uint64_t start = slot.startNs.load();
        const DWORD_PTR stampMs =
            static_cast<DWORD_PTR>((now > start ? now - start : 0) / 1'000'000);
        slot.callback(handle, MIM_DATA, slot.instance, PackShortMessage(status, data1, data2),
                      stampMs);
    }
    slot.users.fetch_sub(1);
}

// RtMidi's thread; the context is the handle value.
void OnPortMessage(void* context, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    Deliver(static_cast<HMIDIIN>(reinterpret_cast<std::uintptr_t>(context)), status, data1, data2);
}

MMRESULT CloseLocked(HMIDIIN handle) {
    InSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    slot->started.store(false);
    slot->handle.store(0);
    HMIDIIN loop = handle;
    gLoopback.compare_exchange_strong(loop, 0);
    while (slot->users.load() != 0) {
        std::this_thread::yield();
    }
    slot->port.reset(); // joins RtMidi's thread for this port
    slot->callback = nullptr;
    return MMSYSERR_NOERROR;
}

} // namespace

void CloseAllInputs() {
    std::lock_guard lock(gInLock);
    for (InSlot& slot : gIn) {
        if (slot.handle != 0) {
            CloseLocked(slot.handle);
        }
    }
    gInPortsListed = false;
}

std::string InputDeviceName(UINT device) {
    std::lock_guard lock(gInLock);
    const std::vector<std::string>& ports = PortsLocked(false);
    if (device < ports.size()) {
        return ports[device];
    }
    return device == ports.size() ? "Sonavel Loopback" : std::string();
}

} // namespace mm

UINT midiInGetNumDevs() {
    std::lock_guard lock(mm::gInLock);
    return static_cast<UINT>(mm::PortsLocked(true).size() + 1);
}

UINT LoopbackInputDevice() {
    std::lock_guard lock(mm::gInLock);
    return static_cast<UINT>(mm::PortsLocked(false).size());
}

MMRESULT midiInGetDevCaps(UINT device, MIDIINCAPS* caps, UINT size) {
    if (caps == nullptr || size == 0) {
        return MMSYSERR_INVALPARAM;
    }
    if (device >= midiInGetNumDevs()) {
        return MMSYSERR_BADDEVICEID;
    }
    MIDIINCAPS full;
    full.vDriverVersion = 0x0100;
    const std::string name = mm::InputDeviceName(device);
    std::memcpy(full.szPname, name.data(), std::min(name.size(), sizeof full.szPname - 1));
    std::memcpy(static_cast<void*>(caps), &full, std::min<std::size_t>(size, sizeof full));
    return MMSYSERR_NOERROR;
}

MMRESULT midiInOpen(HMIDIIN* in, UINT device, MIDIINPROC callback, DWORD_PTR instance,
                    DWORD flags) {
    using namespace mm;
    if (in == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    *in = 0;
    const DWORD kind = flags & 0x70000;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) {
        return MMSYSERR_INVALFLAG;
    }
    if (kind == CALLBACK_FUNCTION && callback == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    EnsureMultimediaStarted();
    std::lock_guard lock(gInLock);
    const std::vector<std::string>& ports = PortsLocked(false);
    if (device > ports.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    for (const InSlot& slot : gIn) {
        if (slot.handle != 0 && slot.deviceId == device) {
            return MMSYSERR_ALLOCATED;
        }
    }
    auto free = std::find_if(gIn.begin(), gIn.end(), [](const InSlot& s) { return s.handle == 0; });
    if (free == gIn.end()) {
        return MMSYSERR_NOMEM;
    }
    InSlot& slot = *free;
    slot.generation = (slot.generation + 1) & 0x00FFFFFFu;
    if (slot.generation == 0) {
        slot.generation = 1;
    }
    const auto index = static_cast<HMIDIIN>(free - gIn.begin());
    const HMIDIIN handle = (slot.generation << 8) | (index + 1);
    if (device < ports.size()) {
        MMRESULT error = MMSYSERR_NOERROR;
        slot.port =
            InputPort::Open(ports[device], &OnPortMessage,
                            reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)), &error);
        if (!slot.port) {
            return error;
        }
    }
    slot.callback = kind == CALLBACK_FUNCTION ? callback : nullptr;
    slot.instance = instance;
    slot.deviceId = device;
    slot.started.store(false);
    slot.handle.store(handle);
    if (device == ports.size()) {
        gLoopback.store(handle);
    }
    *in = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN in) {
    std::lock_guard lock(mm::gInLock);
    return mm::CloseLocked(in);
}

MMRESULT midiInStart(HMIDIIN in) {
    std::lock_guard lock(mm::gInLock);
    mm::InSlot* slot = mm::SlotOf(in);
    if (slot == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!slot->started.load()) {
        slot->startNs.store(mm::ClockNowNs());
        slot->started.store(true);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN in) {
    std::lock_guard lock(mm::gInLock);
    mm::InSlot* slot = mm::SlotOf(in);
    if (slot == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    slot->started.store(false);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInReset(HMIDIIN in) {
    // Only short messages are supported, so there are no buffers to hand back.
    return midiInStop(in);
}

void InjectMidiInput(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    mm::Deliver(mm::gLoopback.load(), status, data1, data2);
}

} // namespace platform

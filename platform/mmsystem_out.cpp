// MIDI output handles: the device list, opening and closing, and the path every
// short message takes (decode, running status, sounding notes, device).
//
// Invariants:
//  1. A handle is (generation << 8) | (slot + 1); a slot's `handle` word holds
//     the live handle, 0 when closed. A sender announces itself in `users`, then
//     checks the handle word (both sequentially consistent); close clears the
//     handle word, then waits for `users` to drain before it destroys the device.
//     So a sender either sees the handle gone or is waited for.
//  2. Opening, closing and resetting hold gOpenLock (program thread); the send
//     path never takes it.
//  3. Each device is open through at most one handle; the mapper's own handles
//     to the devices it uses count as theirs.

#include "platform/midi_clock.h"
#include "platform/midi_devices.h"
#include "platform/midi_output_form.h"
#include "platform/midi_ports.h"
#include "platform/mmsystem.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace mm {
namespace {

constexpr std::size_t kMaxOutHandles = 32;
constexpr std::size_t kSoundingSlots = 16 * 128;

struct OutSlot {
    std::atomic<HMIDIOUT> handle{0};     // invariant 1
    std::atomic<std::uint32_t> users{0}; // senders inside the slot
    std::unique_ptr<OutDevice> device;   // gOpenLock to change; senders use it while counted
    UINT deviceId = 0;                   // gOpenLock
    bool part = false;                   // gOpenLock: opened by another device for its own use
    std::uint32_t generation = 0;        // gOpenLock
    std::atomic<std::uint8_t> runningStatus{0};                       // senders
    std::array<std::atomic<std::uint8_t>, kSoundingSlots> sounding{}; // senders: notes held
};

std::mutex gOpenLock;
std::array<OutSlot, kMaxOutHandles> gOut;
std::vector<std::string> gOutPorts; // gOpenLock: the ports as last listed
bool gOutPortsListed = false;       // gOpenLock

// With gOpenLock held.
bool AnyOpenLocked() {
    return std::any_of(gOut.begin(), gOut.end(), [](const OutSlot& s) { return s.handle != 0; });
}

// With gOpenLock held. The port list is read again whenever no output is open,
// so device numbers never shift under an open handle.
const std::vector<std::string>& PortsLocked(bool refresh) {
    if (!gOutPortsListed || (refresh && !AnyOpenLocked())) {
        gOutPorts = ListOutputPorts();
        gOutPortsListed = true;
    }
    return gOutPorts;
}

class SlotUse {
public:
    explicit SlotUse(HMIDIOUT handle) {
        const std::size_t index = (handle & 0xFF) - 1;
        if (handle == 0 || index >= kMaxOutHandles) {
            return;
        }
        OutSlot& slot = gOut[index];
        slot.users.fetch_add(1);
        if (slot.handle.load() != handle) {
            slot.users.fetch_sub(1);
            return;
        }
        slot_ = &slot;
    }
    SlotUse(const SlotUse&) = delete;
    SlotUse& operator=(const SlotUse&) = delete;
    ~SlotUse() {
        if (slot_ != nullptr) {
            slot_->users.fetch_sub(1);
        }
    }
    OutSlot* get() const { return slot_; }

private:
    OutSlot* slot_ = nullptr;
};

void CountSounding(OutSlot& slot, const MidiBytes& m) {
    const std::uint8_t kind = m.byte[0] & 0xF0;
    if (kind != 0x80 && kind != 0x90) {
        return;
    }
    auto& count = slot.sounding[(m.byte[0] & 0x0F) * 128u + m.byte[1]];
    if (kind == 0x90 && m.byte[2] != 0) {
        std::uint8_t n = count.load(std::memory_order_relaxed);
        while (n < 255 && !count.compare_exchange_weak(n, static_cast<std::uint8_t>(n + 1))) {
        }
    } else {
        std::uint8_t n = count.load(std::memory_order_relaxed);
        while (n > 0 && !count.compare_exchange_weak(n, static_cast<std::uint8_t>(n - 1))) {
        }
    }
}

MMRESULT SendOnSlot(OutSlot& slot, DWORD packed) {
    const std::uint8_t running = slot.runningStatus.load(std::memory_order_relaxed);
    DecodedMessage message;
    if (const MMRESULT r = DecodeShortMessage(packed, running, &message); r != MMSYSERR_NOERROR) {
        return r;
    }
    slot.runningStatus.store(NextRunningStatus(running, message.full.byte[0]),
                             std::memory_order_relaxed);
    CountSounding(slot, message.full);
    return slot.device->send(message);
}

// With gOpenLock held: the device behind a number, opened.
std::unique_ptr<OutDevice> OpenDeviceLocked(UINT device, MMRESULT* error) {
    if (device == MIDI_MAPPER) {
        return OpenMapperDevice(error);
    }
    if (device == 0) {
        const OutputForm form = CurrentOutputForm();
        switch (form.kind) {
        case OutputForm::Kind::Synth:
        case OutputForm::Kind::Wav:
            return OpenSoftSynthDevice(error);
        case OutputForm::Kind::Capture:
            return OpenCaptureDevice(form.argument, error);
        case OutputForm::Kind::Port:
            for (const std::string& name : PortsLocked(false)) {
                if (name.find(form.argument) != std::string::npos) {
                    return OpenOutputPort(name, error);
                }
            }
            *error = MIDIERR_NODEVICE;
            return nullptr;
        }
    }
    const std::vector<std::string>& ports = PortsLocked(false);
    if (device - 1 >= ports.size()) {
        *error = MMSYSERR_BADDEVICEID;
        return nullptr;
    }
    return OpenOutputPort(ports[device - 1], error);
}

// With gOpenLock held.
MMRESULT OpenLocked(UINT device, bool part, HMIDIOUT* out) {
    if (out == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    *out = 0;
    if (device != MIDI_MAPPER && device >= 1 + PortsLocked(false).size()) {
        return MMSYSERR_BADDEVICEID;
    }
    for (const OutSlot& slot : gOut) {
        if (slot.handle != 0 && slot.deviceId == device) {
            return MMSYSERR_ALLOCATED;
        }
    }
    MMRESULT error = MMSYSERR_NOERROR;
    std::unique_ptr<OutDevice> opened = OpenDeviceLocked(device, &error);
    if (!opened) {
        return error != MMSYSERR_NOERROR ? error : MMSYSERR_ERROR;
    }
    // Looked for only now: a mapper has just taken slots for its parts.
    auto free = std::find_if(gOut.begin(), gOut.end(),
                             [](const OutSlot& s) { return s.handle == 0 && s.device == nullptr; });
    if (free == gOut.end()) {
        return MMSYSERR_NOMEM; // `opened` closes again as it goes
    }
    OutSlot& slot = *free;
    slot.device = std::move(opened);
    slot.deviceId = device;
    slot.part = part;
    slot.runningStatus.store(0);
    for (auto& count : slot.sounding) {
        count.store(0, std::memory_order_relaxed);
    }
    slot.generation = (slot.generation + 1) & 0x00FFFFFFu;
    if (slot.generation == 0) {
        slot.generation = 1;
    }
    const auto index = static_cast<HMIDIOUT>(free - gOut.begin());
    const HMIDIOUT handle = (slot.generation << 8) | (index + 1);
    slot.handle.store(handle);
    *out = handle;
    return MMSYSERR_NOERROR;
}

// With gOpenLock held.
MMRESULT CloseLocked(HMIDIOUT handle) {
    const std::size_t index = (handle & 0xFF) - 1;
    if (handle == 0 || index >= kMaxOutHandles || gOut[index].handle.load() != handle) {
        return MMSYSERR_INVALHANDLE;
    }
    OutSlot& slot = gOut[index];
    slot.handle.store(0);
    while (slot.users.load() != 0) {
        std::this_thread::yield();
    }
    slot.device.reset(); // a mapper closes its parts here, under the same lock
    return MMSYSERR_NOERROR;
}

// With gOpenLock held: note-offs for the notes still held, then sustain off and
// all notes off on every channel; the running status is forgotten.
MMRESULT ResetLocked(OutSlot& slot) {
    if (slot.device->resetParts()) {
        slot.runningStatus.store(0);
        return MMSYSERR_NOERROR;
    }
    MMRESULT result = MMSYSERR_NOERROR;
    auto send = [&](std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
        const MMRESULT r = SendOnSlot(slot, PackShortMessage(status, d1, d2));
        if (r != MMSYSERR_NOERROR) {
            result = r;
        }
    };
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        for (std::uint8_t key = 0; key < 128; ++key) {
            for (std::uint8_t n = slot.sounding[channel * 128u + key].exchange(0); n > 0; --n) {
                send(static_cast<std::uint8_t>(0x80 | channel), key, 0);
            }
        }
    }
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        send(static_cast<std::uint8_t>(0xB0 | channel), 64, 0);  // sustain off
        send(static_cast<std::uint8_t>(0xB0 | channel), 123, 0); // all notes off
    }
    slot.runningStatus.store(0);
    return result;
}

void CopyName(const std::string& name, char (&out)[32]) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, name.data(), std::min(name.size(), sizeof out - 1));
}

} // namespace

MMRESULT OpenPartOutput(UINT device, HMIDIOUT* out) {
    return OpenLocked(device, true, out);
}

void ClosePartOutput(HMIDIOUT handle) {
    CloseLocked(handle);
}

void ResetPartOutput(HMIDIOUT handle) {
    SlotUse use(handle);
    if (use.get() != nullptr) {
        ResetLocked(*use.get());
    }
}

std::uint8_t RunningStatusOf(HMIDIOUT handle) {
    SlotUse use(handle);
    return use.get() != nullptr ? use.get()->runningStatus.load(std::memory_order_relaxed) : 0;
}

void CloseAllOutputs() {
    std::lock_guard lock(gOpenLock);
    // Mappers first: they close their parts themselves.
    for (OutSlot& slot : gOut) {
        if (slot.handle != 0 && slot.deviceId == MIDI_MAPPER) {
            CloseLocked(slot.handle);
        }
    }
    for (OutSlot& slot : gOut) {
        if (slot.handle != 0) {
            CloseLocked(slot.handle);
        }
    }
    gOutPortsListed = false;
}

void FlushAllOutputs() {
    std::lock_guard lock(gOpenLock);
    for (OutSlot& slot : gOut) {
        if (slot.handle != 0) {
            slot.device->flush();
        }
    }
}

std::string OutputDeviceName(UINT device) {
    if (device == MIDI_MAPPER) {
        return "Sonavel MIDI Mapper";
    }
    if (device == 0) {
        const OutputForm form = CurrentOutputForm();
        switch (form.kind) {
        case OutputForm::Kind::Synth:
        case OutputForm::Kind::Wav:
            return "Sonavel Soft Synth";
        case OutputForm::Kind::Capture:
            return "Sonavel Capture";
        case OutputForm::Kind::Port: {
            std::lock_guard lock(gOpenLock);
            for (const std::string& name : PortsLocked(false)) {
                if (name.find(form.argument) != std::string::npos) {
                    return name;
                }
            }
            return "port:" + form.argument;
        }
        }
    }
    std::lock_guard lock(gOpenLock);
    const std::vector<std::string>& ports = PortsLocked(false);
    return device - 1 < ports.size() ? ports[device - 1] : std::string();
}

} // namespace mm

UINT midiOutGetNumDevs() {
    std::lock_guard lock(mm::gOpenLock);
    return static_cast<UINT>(1 + mm::PortsLocked(true).size());
}

MMRESULT midiOutGetDevCaps(UINT device, MIDIOUTCAPS* caps, UINT size) {
    if (caps == nullptr || size == 0) {
        return MMSYSERR_INVALPARAM;
    }
    if (device != MIDI_MAPPER && device >= midiOutGetNumDevs()) {
        return MMSYSERR_BADDEVICEID;
    }
    MIDIOUTCAPS full;
    full.vDriverVersion = 0x0100;
    mm::CopyName(mm::OutputDeviceName(device), full.szPname);
    full.wChannelMask = 0xFFFF;
    if (device == MIDI_MAPPER) {
        full.wTechnology = MOD_MAPPER;
    } else if (device == 0 && std::string_view(full.szPname) == "Sonavel Soft Synth") {
        full.wTechnology = MOD_SWSYNTH;
        full.wVoices = 256;
        full.wNotes = 256;
        full.dwSupport = MIDICAPS_CACHE;
    } else {
        full.wTechnology = MOD_MIDIPORT;
    }
    std::memcpy(static_cast<void*>(caps), &full, std::min<std::size_t>(size, sizeof full));
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(HMIDIOUT* out, UINT device, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags) {
    (void)callback; // short messages complete at once: there is nothing to call back about
    (void)instance;
    (void)flags;
    mm::EnsureMultimediaStarted();
    std::lock_guard lock(mm::gOpenLock);
    return mm::OpenLocked(device, false, out);
}

MMRESULT midiOutClose(HMIDIOUT out) {
    std::lock_guard lock(mm::gOpenLock);
    const std::size_t index = (out & 0xFF) - 1;
    if (index < mm::kMaxOutHandles && mm::gOut[index].part) {
        return MMSYSERR_INVALHANDLE; // belongs to the mapper that opened it
    }
    return mm::CloseLocked(out);
}

MMRESULT midiOutReset(HMIDIOUT out) {
    std::lock_guard lock(mm::gOpenLock);
    mm::SlotUse use(out);
    if (use.get() == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    return mm::ResetLocked(*use.get());
}

MMRESULT midiOutShortMsg(HMIDIOUT out, DWORD message) {
    mm::SlotUse use(out);
    if (use.get() == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    return mm::SendOnSlot(*use.get(), message);
}

MMRESULT midiOutCachePatches(HMIDIOUT out, UINT bank, WORD* patches, UINT flags) {
    (void)bank;
    (void)flags;
    mm::SlotUse use(out);
    if (use.get() == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    // Every device has all its sounds at hand (the soft synth loads the whole
    // SoundFont), so there is nothing to cache.
    return patches != nullptr ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

MMRESULT midiOutCacheDrumPatches(HMIDIOUT out, UINT patch, WORD* keys, UINT flags) {
    (void)patch;
    (void)flags;
    mm::SlotUse use(out);
    if (use.get() == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    return keys != nullptr ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

} // namespace platform

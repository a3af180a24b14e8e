// The MIDI mapper as an output device: each channel message goes to the device
// and channel its table names; system messages (clock, start, stop) go to every
// device the table uses. A running-status message stays in running-status form
// when it goes, on its own channel, to a device whose running status is already
// its status; otherwise it is sent in full.

#include "platform/midi_devices.h"
#include "platform/midi_mapper.h"

#include <algorithm>
#include <vector>

namespace platform::mm {
namespace {

class MapperDevice final : public OutDevice {
public:
    MapperDevice(const MapperTable& table, std::vector<std::pair<int, HMIDIOUT>> parts)
        : table_(table), parts_(std::move(parts)) {}

    ~MapperDevice() override {
        for (const auto& [device, handle] : parts_) {
            ClosePartOutput(handle);
        }
    }

    MMRESULT send(const DecodedMessage& message) override {
        const std::uint8_t status = message.full.byte[0];
        if (status >= 0xF0) {
            MMRESULT result = MMSYSERR_NOERROR;
            for (const auto& part : parts_) {
                if (const MMRESULT r = midiOutShortMsg(part.second, Packed(message.full));
                    r != MMSYSERR_NOERROR) {
                    result = r;
                }
            }
            return result;
        }
        const std::uint8_t channel = status & 0x0F;
        const ChannelRoute& route = table_.routes[channel];
        if (route.device == kChannelNotPlayed) {
            return MMSYSERR_NOERROR;
        }
        const HMIDIOUT part = PartFor(route.device);
        MidiBytes out = message.full;
        out.byte[0] = static_cast<std::uint8_t>((status & 0xF0) | route.channel);
        if (message.runningForm && route.channel == channel && RunningStatusOf(part) == status) {
            return midiOutShortMsg(part, Packed(message.sent));
        }
        return midiOutShortMsg(part, Packed(out));
    }

    bool resetParts() override {
        for (const auto& part : parts_) {
            ResetPartOutput(part.second);
        }
        return true;
    }

private:
    static DWORD Packed(const MidiBytes& m) {
        return PackShortMessage(m.byte[0], m.byte[1], m.byte[2]);
    }

    HMIDIOUT PartFor(int device) const {
        for (const auto& part : parts_) {
            if (part.first == device) {
                return part.second;
            }
        }
        return 0;
    }

    const MapperTable table_;                           // fixed while open
    const std::vector<std::pair<int, HMIDIOUT>> parts_; // device number and our handle to it
};

} // namespace

std::unique_ptr<OutDevice> OpenMapperDevice(MMRESULT* error) {
    MapperTable table;
    if (const MMRESULT r = LoadMapperTable(&table); r != MMSYSERR_NOERROR) {
        *error = r;
        return nullptr;
    }
    std::vector<int> devices;
    for (const ChannelRoute& route : table.routes) {
        if (route.device != kChannelNotPlayed &&
            std::find(devices.begin(), devices.end(), route.device) == devices.end()) {
            devices.push_back(route.device);
        }
    }
    std::vector<std::pair<int, HMIDIOUT>> parts;
    for (int device : devices) {
        HMIDIOUT handle = 0;
        const MMRESULT r = OpenPartOutput(static_cast<UINT>(device), &handle);
        if (r != MMSYSERR_NOERROR) {
            for (const auto& part : parts) {
                ClosePartOutput(part.second);
            }
            *error = r == MMSYSERR_BADDEVICEID ? MIDIERR_NODEVICE : r;
            return nullptr;
        }
        parts.emplace_back(device, handle);
    }
    *error = MMSYSERR_NOERROR;
    return std::make_unique<MapperDevice>(table, std::move(parts));
}

} // namespace platform::mm

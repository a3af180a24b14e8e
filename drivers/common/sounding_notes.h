#pragma once
// SoundingNotes: how many times each key of each channel is sounding, so that a
// stop can release exactly the notes that were started.
//
// Every message a driver sends with a status below 0xA0 goes through Note: a
// note-on with a velocity adds 1 (saturating at 255); any other (0x8n, or 0x9n
// with velocity 0) subtracts 1 unless the counter is 0.
//
// Not synchronised itself: the owning driver guards it with the lock it sends
// under (K3_MULTI: the output lock).

#include "drivers/contract/driver_contract.h"

#include <array>
#include <cstdint>

namespace drivers {

class SoundingNotes {
public:
    static constexpr int kChannels = 16;
    static constexpr int kKeys = 128;

    constexpr SoundingNotes() = default;

    void Note(BYTE status, BYTE data1, BYTE data2) {
        if (status < 0x80 || status >= 0xA0 || data1 > 127) {
            return; // not a note, or not a key
        }
        std::uint8_t& count = counts_[Index(status & 0x0F, data1)];
        if ((status & 0xF0) == 0x90 && data2 != 0) {
            if (count != 0xFF) {
                ++count;
            }
        } else if (count != 0) {
            --count;
        }
    }

    std::uint8_t Count(int channel, int key) const { return counts_[Index(channel, key)]; }

    // Returns the count of one channel and key and sets it to 0.
    std::uint8_t Take(int channel, int key) {
        std::uint8_t& count = counts_[Index(channel, key)];
        const std::uint8_t taken = count;
        count = 0;
        return taken;
    }

    void Clear() { counts_ = {}; }

private:
    static constexpr std::size_t Index(int channel, int key) {
        return static_cast<std::size_t>(channel & 0x0F) * kKeys +
               static_cast<std::size_t>(key & 0x7F);
    }

    std::array<std::uint8_t, kChannels * kKeys> counts_{};
};

} // namespace drivers

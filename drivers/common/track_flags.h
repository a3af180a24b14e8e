#pragma once
// Track flags and their application to events at send time, and the table that
// holds them for 64 tracks.
//
// Applying a track's flags to a channel message, in this order:
//  - statuses 0xF0 and above are left alone;
//  - mute turns the status into 0xF8 (nothing is sent, the delay still counts);
//  - a channel of 1-16 replaces the low nibble of the status by channel - 1;
//  - transpose is added to the key of note-on (0x9n) and, where the driver says so,
//    polyphonic key pressure (0xAn), and to the key of a note-off (0x8n), so that
//    a note is always released on the key it was started on; a result outside
//    0-127 becomes 0 when the transpose is negative or zero and 127 when positive;
//  - the velocity offset is added to the velocity of a note-on whose velocity is
//    not 0 and clamped the same way (0 for a negative offset, 127 for a positive).
//
// A change of transpose or channel, or muting a track, makes the driver send the
// note releases already queued for the track at once under the old flags
// (NeedsReleaseWalk, AsRelease), so that notes started under the old flags end.

#include "drivers/contract/driver_contract.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace drivers {

// One short MIDI message as the drivers pass it around: a small value.
struct ShortMessage {
    BYTE status = 0;
    BYTE data1 = 0;
    BYTE data2 = 0;
    friend constexpr bool operator==(const ShortMessage&, const ShortMessage&) = default;
};

// Whether a driver also transposes polyphonic key pressure (0xAn).
enum class KeyPressure { Transposed, Untouched };

// True for 0x8n, and 0x9n with velocity 0: the two forms of a note release.
constexpr bool IsNoteRelease(BYTE status, BYTE data2) {
    return (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && data2 == 0);
}

// data + offset, kept inside 0-127 by the clamping rule above.
constexpr BYTE ClampAdd(BYTE value, std::int8_t offset) {
    const int sum = value + offset;
    if (sum < 0 || sum > 127) {
        return offset > 0 ? 127 : 0;
    }
    return static_cast<BYTE>(sum);
}

// The message as played under `flags`; status 0xF8 when the track is muted.
ShortMessage ApplyTrackFlags(ShortMessage m, TrackFlags flags, KeyPressure keyPressure);

// The release `m` (a note release) as it would have been played under `old`,
// ignoring mute and velocity: what ends a note started under the old flags.
ShortMessage AsReleaseUnder(ShortMessage m, TrackFlags old);

// True when going from `old` to `next` must release the track's queued notes at
// once: transpose or channel changed, or the track became muted.
constexpr bool NeedsReleaseWalk(TrackFlags old, TrackFlags next) {
    return old.transpose != next.transpose || old.channel != next.channel ||
           (next.mute != 0 && old.mute == 0);
}

// The flags of 64 tracks, each packed in one atomic word, so that the tick thread
// always reads one track's four fields as one consistent set without a lock.
//
// Thread ownership: Set and ClearAll from the program thread; Get from any thread.
class TrackFlagTable {
public:
    constexpr TrackFlagTable() = default;

    TrackFlags Get(int track) const {
        return TrackFlags::Unpack(words_[Index(track)].load(std::memory_order_acquire));
    }
    // Stores the new flags and returns the old ones.
    TrackFlags Set(int track, TrackFlags flags) {
        return TrackFlags::Unpack(
            words_[Index(track)].exchange(flags.Pack(), std::memory_order_acq_rel));
    }
    void ClearAll() {
        for (auto& word : words_) {
            word.store(0, std::memory_order_release);
        }
    }

private:
    static constexpr std::size_t Index(int track) {
        return static_cast<std::size_t>(track) & (kTracks - 1);
    }

    std::array<std::atomic<std::uint32_t>, kTracks> words_{};
};

} // namespace drivers

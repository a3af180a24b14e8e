/*
 * Applies a track's flags to one short message at play time, and rebuilds a note release as it
 * would have been played under earlier flags.
 */
#include "drivers/common/track_flags.h"

namespace drivers {

namespace {

constexpr BYTE Kind(BYTE status) {
    return status & 0xF0;
}

BYTE WithChannel(BYTE status, std::int8_t channel) {
    // A channel flag of 0, or anything outside 1-16, keeps the status.
    if (channel >= 1 && channel <= 16) {
        return static_cast<BYTE>((status & 0xF0) | (channel - 1));
    }
    return status;
}

bool Transposes(BYTE status, KeyPressure keyPressure) {
    const BYTE kind = Kind(status);
    return kind == 0x80 || kind == 0x90 || (kind == 0xA0 && keyPressure == KeyPressure::Transposed);
}

} // namespace

ShortMessage ApplyTrackFlags(ShortMessage m, TrackFlags flags, KeyPressure keyPressure) {
    if (m.status >= 0xF0 || m.status < 0x80) {
        return m;
    }
    if (flags.mute != 0) {
        return ShortMessage{kStatusNop, m.data1, m.data2};
    }
    if (Transposes(m.status, keyPressure)) {
        m.data1 = ClampAdd(m.data1, flags.transpose);
    }
    // A note-on with velocity 0 is a release and stays 0, so an offset cannot turn it into a
    // note-on.
    if (Kind(m.status) == 0x90 && m.data2 != 0) {
        m.data2 = ClampAdd(m.data2, flags.velocityOffset);
    }
    m.status = WithChannel(m.status, flags.channel);
    return m;
}

// The status kind is not checked; under old transpose +5 a release of key 60 becomes key 65.
ShortMessage AsReleaseUnder(ShortMessage m, TrackFlags old) {
    m.data1 = ClampAdd(m.data1, old.transpose);
    m.status = WithChannel(m.status, old.channel);
    return m;
}

} // namespace drivers

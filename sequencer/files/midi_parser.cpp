#include "sequencer/files/midi_parser.h"

#include "platform/le_bytes.h"

#include <algorithm>
#include <cstring>

namespace sequencer::midi {
namespace {

using platform::WORD;

// Past this many file ticks the song time has long reached its 32-bit end; the
// cap keeps the 64-bit products below overflow.
constexpr std::uint64_t kRawTickCap = std::uint64_t{1} << 48;
constexpr std::uint32_t kMaxSongTime = 0xFFFFFFFF;
constexpr std::uint32_t kMicrosecondsPerMinute = 60'000'000;
constexpr std::uint8_t kLargestBeatPower = 5; // beat size 32

// Data bytes that follow a system common or real-time status byte.
int systemDataBytes(std::uint8_t status) {
    switch (status) {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 1;
    case 0xF2: // song position
        return 2;
    default:
        return 0;
    }
}

// Reads one track chunk's events; the state lives for one chunk only.
class ChunkReader {
public:
    ChunkReader(ByteCursor& in, MidiSink& sink, TickConverter& ticks, HangingNotes& hanging,
                std::uint64_t chunkStart, std::uint32_t chunkLength)
        : in_(in), sink_(sink), ticks_(ticks), hanging_(hanging), chunkStart_(chunkStart),
          chunkLength_(chunkLength) {}

    WORD run() {
        while (in_.position() - chunkStart_ < chunkLength_) {
            std::uint32_t delta = 0;
            if (!ReadVarLen(in_, delta)) {
                return kFileError;
            }
            time_ = ticks_.add(delta);
            std::uint8_t b = 0;
            if (!in_.next(b)) {
                return kFileError;
            }
            WORD err = 0;
            if (b == 0xFF) {
                err = meta();
            } else if (b == 0xF0 || b == 0xF7) {
                err = sysex();
            } else if (b >= 0xF0) {
                err = in_.skip(static_cast<std::uint64_t>(systemDataBytes(b))) ? 0 : kFileError;
            } else if (b & 0x80) {
                running_ = b;
                std::uint8_t d1 = 0;
                if (!in_.next(d1)) {
                    return kFileError;
                }
                err = channelMessage(d1);
            } else if (running_ != 0) {
                err = channelMessage(b);
            }
            if (err != 0) {
                return err;
            }
        }
        return sink_.endTrack(named_);
    }

private:
    WORD channelMessage(std::uint8_t first) {
        const auto kind = static_cast<std::uint8_t>(running_ & 0xF0);
        const auto channel = static_cast<std::uint8_t>(running_ & 0x0F);
        const auto d1 = static_cast<std::uint8_t>(first & 0x7F);
        std::uint8_t d2 = 0;
        if (kind != 0xC0 && kind != 0xD0) {
            if (!in_.next(d2)) {
                return kFileError;
            }
            d2 &= 0x7F;
        }
        if (kind == 0x80 || (kind == 0x90 && d2 == 0)) {
            return noteOff(channel, d1);
        }
        MidiRecord r;
        r.time = time_;
        r.duration = kind == 0x90 ? kOpenNoteDuration : 0;
        r.kind = kind;
        r.channel = channel;
        r.data1 = d1;
        r.data2 = d2;
        StoredAt where;
        if (const WORD err = sink_.storeRecord(r, where); err != 0) {
            return err;
        }
        if (kind == 0x90) {
            where.time = time_;
            hanging_.hang(channel, d1, where);
        }
        return 0;
    }

    WORD noteOff(std::uint8_t channel, std::uint8_t note) {
        StoredAt at;
        if (!hanging_.release(channel, note, at)) {
            return 0; // a note-off without its note-on
        }
        const std::uint32_t length = time_ - at.time;
        return sink_.setDuration(at, length == 0 ? 1 : length);
    }

    WORD sysex() {
        std::uint32_t count = 0;
        if (!ReadVarLen(in_, count)) {
            return kFileError;
        }
        return in_.skip(count) ? 0 : kFileError;
    }

    WORD metaData(std::uint32_t count, std::uint8_t* data, std::uint32_t size, bool& got) {
        return ReadMetaData(in_, count, data, size, got) ? 0 : kFileError;
    }

    WORD meta() {
        std::uint8_t type = 0;
        std::uint32_t count = 0;
        if (!in_.next(type) || !ReadVarLen(in_, count)) {
            return kFileError;
        }
        std::uint8_t data[kMaxNameBytes] = {};
        bool got = false;
        WORD err = 0;
        switch (type) {
        case kMetaTrackName: {
            const auto take =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kMaxNameBytes));
            if ((err = metaData(count, data, take, got)) != 0) {
                return err;
            }
            named_ = true;
            return sink_.trackName(std::span<const std::uint8_t>(data, take));
        }
        case kMetaChannelPrefix:
            if ((err = metaData(count, data, 1, got)) != 0 || !got || data[0] >= 16) {
                return err;
            }
            return sink_.forcedChannel(static_cast<std::uint8_t>(data[0] + 1));
        case kMetaTempo: {
            if ((err = metaData(count, data, 3, got)) != 0 || !got) {
                return err;
            }
            const std::uint32_t micros =
                (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
            if (micros == 0) {
                return 0;
            }
            const std::uint32_t bpm =
                std::clamp<std::uint32_t>(kMicrosecondsPerMinute / micros, kMinTempo, kMaxTempo);
            return sink_.tempo(static_cast<std::uint8_t>(bpm), time_);
        }
        case kMetaTimeSignature: {
            if ((err = metaData(count, data, 4, got)) != 0 || !got) {
                return err;
            }
            const std::uint8_t beats = data[0] == 0 ? 4 : data[0];
            const std::uint8_t power =
                data[1] == 0 ? 2 : std::min<std::uint8_t>(data[1], kLargestBeatPower);
            return sink_.timeSignature(beats, static_cast<std::uint8_t>(1u << power), time_);
        }
        case kMetaKeySignature:
            if ((err = metaData(count, data, 2, got)) != 0 || !got) {
                return err;
            }
            return sink_.keySignature(static_cast<std::int8_t>(data[0]), time_);
        default:
            return in_.skip(count) ? 0 : kFileError;
        }
    }

    ByteCursor& in_;
    MidiSink& sink_;
    TickConverter& ticks_;
    HangingNotes& hanging_;
    const std::uint64_t chunkStart_;
    const std::uint32_t chunkLength_;
    std::uint32_t time_ = 0;
    std::uint8_t running_ = 0;
    bool named_ = false;
};

} // namespace

MidiHeader ParseMidiHeader(std::span<const std::uint8_t, kHeaderBytes> bytes) {
    MidiHeader h;
    h.format = platform::LoadBE16(bytes.data() + 8);
    h.trackCount = platform::LoadBE16(bytes.data() + 10);
    h.division = platform::LoadBE16(bytes.data() + 12);
    return h;
}

bool ReadVarLen(ByteCursor& in, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t b = 0;
        if (!in.next(b)) {
            return false;
        }
        value = (value << 7) | (b & 0x7Fu);
        if ((b & 0x80) == 0) {
            break;
        }
    }
    return true;
}

bool ReadMetaData(ByteCursor& in, std::uint32_t count, std::uint8_t* data, std::uint32_t size,
                  bool& got) {
    got = false;
    if (count < size) {
        return in.skip(count);
    }
    if (!in.read(data, size)) {
        return false;
    }
    got = true;
    return in.skip(count - size);
}

TickConverter::TickConverter(std::uint16_t division) {
    if (division & 0x8000) {
        // SMPTE: the high byte is minus the frames per second, the low byte the
        // ticks per frame; one second is two quarters at 120 beats a minute.
        smpte_ = true;
        const int fps = -static_cast<std::int8_t>(division >> 8);
        numerator_ = 2 * kSongTicksPerQuarter;
        denominator_ = static_cast<std::uint64_t>(fps) * (division & 0xFF);
    } else {
        denominator_ = division;
    }
}

std::uint32_t TickConverter::add(std::uint32_t delta) {
    rawTotal_ = std::min(rawTotal_ + delta, kRawTickCap);
    const std::uint64_t song =
        denominator_ == 0 ? rawTotal_ : rawTotal_ * numerator_ / denominator_;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(song, kMaxSongTime));
}

WORD ParseMidiFile(ByteCursor& in, MidiSink& sink, MidiHeader* header) {
    std::array<std::uint8_t, kHeaderBytes> head{};
    if (!in.read(head.data(), head.size())) {
        return kFileError;
    }
    const MidiHeader h = ParseMidiHeader(head);
    if (header != nullptr) {
        *header = h;
    }
    const int chunks = std::min<int>(h.trackCount, kMaxTracks);
    TickConverter ticks(h.division);
    HangingNotes hanging;
    WORD err = 0;
    for (int i = 0; i < chunks && err == 0; ++i) {
        std::uint8_t chunkHead[8];
        if (!in.read(chunkHead, sizeof chunkHead)) {
            return kFileError;
        }
        const std::uint32_t length = platform::LoadBE32(chunkHead + 4);
        if (std::memcmp(chunkHead, "MTrk", 4) != 0) {
            err = in.skip(length) ? 0 : kFileError;
            continue;
        }
        if ((err = sink.beginTrack(i)) != 0) {
            break;
        }
        ChunkReader track(in, sink, ticks, hanging, in.position(), length);
        err = track.run();
        hanging.clear();
        ticks.restart();
    }
    return err;
}

} // namespace sequencer::midi

// A standard MIDI file into a score: one staff per track chunk (the second
// chunk joins the first staff when that holds only its clef, the usual format 1
// tempo track), notes paired with their note-offs, measures from the first
// chunk's time signatures, tempo marks from the tempo events.

#include "notation/score/model/mark_lists.h"
#include "notation/score/placement/measure_layout.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/files/score_file.h"
#include "notation/score/import/score_import.h"
#include "notation/score/placement/score_marks.h"
#include "platform/le_bytes.h"
#include "sequencer/files/midi_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace notation {
namespace {

using platform::WORD;
using sequencer::kFileError;
namespace midi = sequencer::midi;

constexpr std::size_t kReadBuffer = 16384;
constexpr std::uint32_t kMicrosecondsPerMinute = 60'000'000;
constexpr std::uint8_t kLargestBeatPower = 5; // a 32nd beat
constexpr int kKeySpan = 7;                   // sharps or flats in a key signature

// Note-ons waiting for their note-off. Entries are kept in the order of key,
// then channel, then arrival: one first-in first-out queue per key and
// channel, so a note-off takes the earliest note-on of its key and channel in
// constant time however many wait.
class WaitingNotes {
public:
    struct Note {
        std::uint32_t time = 0;
        std::uint8_t velocity = 0;
    };

    bool add(std::uint8_t key, std::uint8_t channel, Note note) {
        if (count_ >= kMaxWaitingNotes) {
            return false;
        }
        queues_[index(key, channel)].items.push_back(note);
        ++count_;
        return true;
    }
    // Takes the earliest waiting note of this key and channel; false if none.
    bool take(std::uint8_t key, std::uint8_t channel, Note& out) {
        Queue& q = queues_[index(key, channel)];
        if (q.head == q.items.size()) {
            return false;
        }
        out = q.items[q.head++];
        if (q.head == q.items.size()) {
            q.items.clear();
            q.head = 0;
        }
        --count_;
        return true;
    }
    void clear() {
        if (count_ == 0) {
            return;
        }
        for (Queue& q : queues_) {
            q.items.clear();
            q.head = 0;
        }
        count_ = 0;
    }

private:
    struct Queue {
        std::vector<Note> items;
        std::size_t head = 0;
    };
    static std::size_t index(std::uint8_t key, std::uint8_t channel) {
        return (static_cast<std::size_t>(key & 0x7F) << 4) | (channel & 0x0F);
    }
    std::vector<Queue> queues_ = std::vector<Queue>(128 * 16);
    std::size_t count_ = 0;
};

// Data bytes that follow a system common status byte in a damaged file.
int SystemDataBytes(std::uint8_t status) {
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

class MidiImport {
public:
    MidiImport(sequencer::ByteCursor& in, ScoreImport& import) : in_(in), im_(import) {}

    WORD run() {
        std::array<std::uint8_t, midi::kHeaderBytes> head{};
        if (!in_.read(head.data(), head.size())) {
            return kFileError;
        }
        const midi::MidiHeader header = midi::ParseMidiHeader(head);
        const int chunks = std::min<int>(header.trackCount, midi::kMaxTracks);
        midi::TickConverter ticks(header.division);
        for (int i = 0; i < chunks; ++i) {
            if (!im_.goOn()) {
                return 0;
            }
            if (const WORD err = chunk(i, ticks); err != 0 || im_.cancelled()) {
                return err;
            }
            waiting_.clear();
            ticks.restart();
        }
        if (!tempoSeen_) {
            pendingTime_ = 0;
            pendingTempo_ = kDefaultImportTempo;
        }
        if (!im_.PlaceTempo(pendingTime_, pendingTempo_) || !im_.Finish()) {
            return im_.failure();
        }
        return 0;
    }

private:
    WORD chunk(int i, midi::TickConverter& ticks) {
        im_.latestEnd = 0;
        Score& score = im_.score();
        chunkIndex_ = i;
        const bool joinFirst = i == 1 && score.staffCount >= 1 && score.staves[0].symbolCount <= 1;
        if (!joinFirst && !im_.AddImportStaff()) {
            return im_.failure();
        }
        staff_ = static_cast<int>(score.staffCount) - 1;

        std::uint8_t chunkHead[8];
        if (!in_.read(chunkHead, sizeof chunkHead)) {
            return kFileError;
        }
        const std::uint32_t length = platform::LoadBE32(chunkHead + 4);
        if (std::memcmp(chunkHead, "MTrk", 4) != 0) {
            return in_.skip(length) ? 0 : kFileError;
        }
        const std::uint64_t start = in_.position();
        running_ = 0;
        time_ = 0;
        while (in_.position() - start < length) {
            if (!im_.goOn()) {
                return 0;
            }
            std::uint32_t delta = 0;
            if (!midi::ReadVarLen(in_, delta)) {
                return kFileError;
            }
            time_ = ticks.add(delta);
            std::uint8_t b = 0;
            if (!in_.next(b)) {
                return kFileError;
            }
            WORD err = 0;
            if (b == 0xFF) {
                err = meta();
            } else if (b == 0xF0 || b == 0xF7) {
                std::uint32_t count = 0;
                err = midi::ReadVarLen(in_, count) && in_.skip(count) ? 0 : kFileError;
            } else if (b >= 0xF0) {
                err = in_.skip(static_cast<std::uint64_t>(SystemDataBytes(b))) ? 0 : kFileError;
            } else if ((b & 0x80) != 0) {
                running_ = b;
                std::uint8_t d1 = 0;
                err = in_.next(d1) ? channelMessage(d1) : kFileError;
            } else if (running_ != 0) {
                err = channelMessage(b);
            }
            if (err != 0) {
                return err;
            }
        }
        return 0;
    }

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
            WaitingNotes::Note on;
            if (!waiting_.take(d1, channel, on)) {
                return 0;
            }
            return place(sequencer::EventRecord{on.time, time_ - on.time, sequencer::kNoteKind,
                                                channel, d1, on.velocity});
        }
        if (kind == 0x90) {
            waiting_.add(d1, channel, WaitingNotes::Note{time_, d2});
            return 0;
        }
        if (kind == 0xB0 || kind == 0xC0) {
            return place(sequencer::EventRecord{time_, 0, kind, channel, d1, d2});
        }
        return 0; // key pressure, channel pressure, pitch wheel
    }

    WORD place(const sequencer::EventRecord& e) {
        return im_.EnsureMeasure() && ImportEvent(im_, staff_, e) ? 0 : im_.failure();
    }

    WORD metaData(std::uint32_t count, std::uint8_t* data, std::uint32_t size, bool& got) {
        return midi::ReadMetaData(in_, count, data, size, got) ? 0 : kFileError;
    }

    WORD meta() {
        std::uint8_t type = 0;
        std::uint32_t count = 0;
        if (!in_.next(type) || !midi::ReadVarLen(in_, count)) {
            return kFileError;
        }
        std::array<std::uint8_t, midi::kMaxNameBytes> data{};
        bool got = false;
        WORD err = 0;
        switch (type) {
        case midi::kMetaTrackName: {
            const auto take =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(count, midi::kMaxNameBytes));
            if ((err = metaData(count, data.data(), take, got)) == 0) {
                im_.score().staves[static_cast<std::size_t>(staff_)].setTitle(
                    std::string_view(reinterpret_cast<const char*>(data.data()), take));
            }
            return err;
        }
        case midi::kMetaChannelPrefix:
            if ((err = metaData(count, data.data(), 1, got)) == 0 && got && data[0] < 16) {
                im_.score().staves[static_cast<std::size_t>(staff_)].setChannel(
                    static_cast<std::uint8_t>(data[0] + 1));
            }
            return err;
        case midi::kMetaTempo:
            if ((err = metaData(count, data.data(), 3, got)) != 0 || !got) {
                return err;
            }
            return tempo((std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2]);
        case midi::kMetaTimeSignature:
            if ((err = metaData(count, data.data(), 4, got)) != 0 || !got || chunkIndex_ != 0) {
                return err;
            }
            return timeSignature(data[0], data[1]);
        case midi::kMetaKeySignature:
            if ((err = metaData(count, data.data(), 2, got)) != 0 || !got) {
                return err;
            }
            return keySignature(static_cast<std::int8_t>(data[0]));
        default:
            return in_.skip(count) ? 0 : kFileError;
        }
    }

    WORD tempo(std::uint32_t micros) {
        if (micros == 0 || time_ > kMaxImportTime) {
            return 0;
        }
        if (tempoSeen_ && !im_.PlaceTempo(pendingTime_, pendingTempo_)) {
            return im_.failure();
        }
        pendingTime_ = QuantizeTime(time_);
        pendingTempo_ = static_cast<std::uint8_t>(std::clamp<std::uint32_t>(
            kMicrosecondsPerMinute / micros, midi::kMinTempo, midi::kMaxTempo));
        tempoSeen_ = true;
        return 0;
    }

    WORD timeSignature(std::uint8_t numerator, std::uint8_t power) {
        if (time_ > kMaxImportTime) {
            return 0;
        }
        const std::uint8_t beats = numerator == 0 ? 4 : numerator;
        const std::uint8_t unitPower = power == 0 ? 2 : std::min(power, kLargestBeatPower);
        const auto unit = static_cast<std::uint8_t>(1u << unitPower);
        Score& score = im_.score();
        // A signature after 0 with no measure yet: the file's default 4/4
        // measures lead up to it, so its bar lines stay where the file has them.
        if (score.measureCount == 0 && time_ > 0 && !InsertMeasure(score, 0, 4, 4)) {
            return im_.failure();
        }
        std::uint32_t s = score.scoreLength;
        if (score.measureCount != 0) {
            while (s < time_) {
                std::uint8_t lastBeats = 0;
                std::uint8_t lastUnit = 0;
                if (!TimeSignatureAt(score, s, lastBeats, lastUnit) ||
                    !InsertMeasure(score, s, lastBeats, lastUnit)) {
                    return im_.failure();
                }
                s = score.scoreLength;
            }
        }
        if (!InsertMeasure(score, s, beats, unit) ||
            (s > 0 && !ChangeTimeSignature(score, s, beats, unit))) {
            return im_.failure();
        }
        return im_.PlaceHeldKey() ? 0 : im_.failure();
    }

    WORD keySignature(std::int8_t sharps) {
        if (sharps < -kKeySpan || sharps > kKeySpan || time_ > kMaxImportTime) {
            return 0;
        }
        const auto code = static_cast<std::uint8_t>(sharps + kKeySpan);
        Score& score = im_.score();
        if (score.measureCount == 0) {
            im_.HoldKey(staff_, code);
            return 0;
        }
        const std::optional<std::uint32_t> t = PrepareColumn(score, QuantizeTime(time_), nullptr);
        std::uint8_t clef = 0;
        if (!t || !ClefAt(score, staff_, *t, clef) || !ChangeKey(score, staff_, *t, code, clef)) {
            return im_.failure();
        }
        return 0;
    }

    sequencer::ByteCursor& in_;
    ScoreImport& im_;
    WaitingNotes waiting_;
    int chunkIndex_ = 0;
    int staff_ = 0;
    std::uint32_t time_ = 0;
    std::uint8_t running_ = 0;
    bool tempoSeen_ = false;
    std::uint32_t pendingTime_ = 0;
    std::uint8_t pendingTempo_ = kDefaultImportTempo;
};

} // namespace

WORD ImportMidiFile(sequencer::ByteCursor& in, Score& score, const ImportOptions& options) {
    ScoreImport import(score, options);
    const WORD err = MidiImport(in, import).run();
    score.ReleasePages();
    return err;
}

WORD ImportMidiFile(std::span<const std::uint8_t> bytes, Score& score,
                    const ImportOptions& options) {
    sequencer::ByteCursor in(bytes);
    return ImportMidiFile(in, score, options);
}

WORD ImportMidiFile(platform::HFILE file, Score& score, const ImportOptions& options) {
    std::vector<std::uint8_t> buffer(kReadBuffer);
    sequencer::ByteCursor in(file, buffer);
    return ImportMidiFile(in, score, options);
}

} // namespace notation

// The suite's standard MIDI file parser on arbitrary bytes, under both
// note-pairing policies, with no program behind it. Besides crashes and
// sanitizer reports it checks what the parser promises every sink: the result
// is 0 or 34; chunks are announced in order, a track only after its chunk, and
// every track that begins ends unless the reading failed; every note-off ends a
// note-on of the same track, key and channel that came before it and was not
// ended yet, at no earlier time; under LastOnTakesOff it is the latest such
// note-on, under FirstInFirstOut the earliest; times within a track never go
// back.

#include "formats/byte_cursor.h"
#include "formats/midi_parser.h"
#include "platform/message_numbers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using formats::midi::ChannelMessage;
using formats::midi::MidiSink;
using formats::midi::NoteHandle;
using formats::midi::NotePairing;
using formats::midi::PairedNote;
using platform::WORD;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

class CheckingSink final : public MidiSink {
public:
    explicit CheckingSink(NotePairing pairing) : pairing_(pairing) {}

    WORD beginChunk(int chunk) override {
        check(chunk == nextChunk_++ && !inTrack_);
        track_ = chunk;
        return 0;
    }
    WORD beginTrack(int chunk) override {
        check(chunk == track_ && !inTrack_);
        inTrack_ = true;
        notes_.clear();
        waiting_ = 0;
        lastTime_ = 0;
        return 0;
    }
    WORD noteOn(const ChannelMessage& m, NoteHandle& handle) override {
        seen(m);
        check(m.kind == 0x90 && m.data2 != 0);
        handle.page = static_cast<std::uint32_t>(track_) + 1;
        handle.slot = static_cast<std::uint32_t>(notes_.size());
        // First in, first out keeps no more than kMaxWaitingNotes: one past
        // that is never paired.
        const bool dropped =
            pairing_ == NotePairing::FirstInFirstOut && waiting_ >= formats::midi::kMaxWaitingNotes;
        waiting_ += dropped ? 0 : 1;
        notes_.push_back(Note{m.time, m.channel, m.data1, m.data2, dropped});
        return 0;
    }
    WORD noteOff(const PairedNote& n) override {
        check(inTrack_ && n.handle.page == static_cast<std::uint32_t>(track_) + 1 &&
              n.handle.slot < notes_.size());
        Note& on = notes_[n.handle.slot];
        check(!on.ended && on.channel == n.channel && on.key == n.key &&
              on.velocity == n.velocity && on.time == n.time);
        check(std::uint64_t{n.time} + n.length >= lastTime_);
        // No other waiting note-on of this key and channel is later (Last) or
        // earlier (FIFO) in the file.
        for (std::size_t i = 0; i < notes_.size(); ++i) {
            const Note& other = notes_[i];
            if (other.ended || other.channel != n.channel || other.key != n.key) {
                continue;
            }
            check(pairing_ == NotePairing::LastOnTakesOff ? i <= n.handle.slot
                                                          : i >= n.handle.slot);
        }
        on.ended = true;
        --waiting_;
        lastTime_ = n.time + n.length;
        return 0;
    }
    WORD channelMessage(const ChannelMessage& m) override {
        seen(m);
        check(m.kind >= 0xA0 && m.kind <= 0xE0 && (m.kind & 0x0F) == 0);
        return 0;
    }
    WORD trackName(std::span<const std::uint8_t> text) override {
        check(inTrack_ && text.size() <= formats::midi::kMaxNameBytes);
        return 0;
    }
    WORD forcedChannel(std::uint8_t channel) override {
        check(inTrack_ && channel >= 1 && channel <= 16);
        return 0;
    }
    WORD tempo(std::uint8_t bpm, std::uint32_t time) override {
        check(inTrack_ && bpm >= formats::midi::kMinTempo && bpm <= formats::midi::kMaxTempo);
        at(time);
        return 0;
    }
    WORD timeSignature(std::uint8_t beats, std::uint8_t size, std::uint32_t time) override {
        check(inTrack_ && beats >= 1 && size >= 1 && size <= 32 && (size & (size - 1)) == 0);
        at(time);
        return 0;
    }
    WORD keySignature(std::int8_t, std::uint32_t time) override {
        check(inTrack_);
        at(time);
        return 0;
    }
    WORD endTrack(bool) override {
        check(inTrack_);
        inTrack_ = false;
        return 0;
    }

    bool inTrack() const { return inTrack_; }
    int chunks() const { return nextChunk_; }

private:
    struct Note {
        std::uint32_t time;
        std::uint8_t channel;
        std::uint8_t key;
        std::uint8_t velocity;
        bool ended;
    };
    void seen(const ChannelMessage& m) {
        check(inTrack_ && m.channel <= 15 && m.data1 <= 127 && m.data2 <= 127);
        at(m.time);
    }
    // Times within a track never go back.
    void at(std::uint32_t time) {
        check(time >= lastTime_);
        lastTime_ = time;
    }

    NotePairing pairing_;
    int nextChunk_ = 0;
    int track_ = 0;
    bool inTrack_ = false;
    std::uint32_t lastTime_ = 0;
    std::vector<Note> notes_;
    std::size_t waiting_ = 0; // note-ons the parser holds (FirstInFirstOut)
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (NotePairing pairing : {NotePairing::LastOnTakesOff, NotePairing::FirstInFirstOut}) {
        CheckingSink whole(pairing);
        formats::ByteCursor in(std::span(data, size));
        const WORD err = formats::midi::ParseMidiFile(in, whole, pairing);
        check(err == 0 || err == msg::kFileError);
        check(err != 0 || !whole.inTrack());
        check(whole.chunks() <= formats::midi::kMaxTracks);
    }
    return 0;
}

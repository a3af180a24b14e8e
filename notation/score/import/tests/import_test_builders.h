/*
 * Import inputs are built byte by byte, and the imported score is read back as plain values.
 * MidiTrack collects one track's event bytes, writing a variable-length delta before each event,
 * and MidiFile wraps the tracks in a big-endian header and chunks. SongFile appends little-endian
 * chunks, and bytes() puts a header carrying their count in front. The fixture resets a Score in
 * SetUp and imports through Midi or Song; each reader walks one score list and releases the pages
 * afterwards.
 */
#pragma once
// Shared by the import tests: MIDI and song files built byte by byte, a reset
// score over real page stores in a private temporary folder, and readers that
// turn the imported score into plain values.

#include "formats/song_layout.h"
#include "notation/score/model/list_invariants.h"
#include "notation/score/model/list_walker.h"
#include "notation/score/model/score.h"
#include "notation/score/import/score_import.h"
#include "notation/score/import/score_invariants.h"
#include "platform/le_bytes.h"
#include "store/tests/store_test_support.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace notation::test {

using Bytes = std::vector<std::uint8_t>;

// ---- MIDI files ------------------------------------------------------------------

// One track chunk's events; every call takes the delta time before it.
class MidiTrack {
public:
    // The delta is written as a MIDI variable-length number: 7-bit groups, most significant first,
    // with 0x80 set on every byte but the last. For example, 200 splits into 0x48 and 0x01 and is
    // written as 0x81 0x48. A delta of 0 still writes one byte, because the loop runs once. At
    // most four groups are made, so bits above the low 28 are not written.
    MidiTrack& delta(std::uint32_t ticks) {
        std::uint8_t groups[4];
        int n = 0;
        do {
            groups[n++] = static_cast<std::uint8_t>(ticks & 0x7F);
            ticks >>= 7;
        } while (ticks != 0 && n < 4);
        for (int i = n - 1; i >= 0; --i) {
            bytes.push_back(static_cast<std::uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
        }
        return *this;
    }
    MidiTrack& raw(std::initializer_list<std::uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    MidiTrack& on(std::uint32_t dt, std::uint8_t key, std::uint8_t vel = 100, std::uint8_t ch = 0) {
        // The status byte carries the channel in its low four bits, and 0x90 is note on.
        return delta(dt).raw({static_cast<std::uint8_t>(0x90 | ch), key, vel});
    }
    MidiTrack& off(std::uint32_t dt, std::uint8_t key, std::uint8_t ch = 0) {
        // This is a note off with a release velocity of 64.
        return delta(dt).raw({static_cast<std::uint8_t>(0x80 | ch), key, 64});
    }
    // A note of `length` ticks `dt` after the last event.
    MidiTrack& note(std::uint32_t dt, std::uint8_t key, std::uint32_t length,
                    std::uint8_t vel = 100, std::uint8_t ch = 0) {
        // The off's delta is `length` because it follows the on directly.
        return on(dt, key, vel, ch).off(length, key, ch);
    }
    MidiTrack& meta(std::uint32_t dt, std::uint8_t type, const Bytes& data) {
        delta(dt).raw({0xFF, type});
        // The data length is written with the same variable-length coding as a delta, by way of a
        // scratch track.
        MidiTrack count;
        count.delta(static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), count.bytes.begin(), count.bytes.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    MidiTrack& tempo(std::uint32_t dt, std::uint32_t micros) {
        // The tempo is microseconds per quarter as three big-endian bytes, so only the low 24 bits
        // of micros are kept.
        return meta(dt, 0x51,
                    {static_cast<std::uint8_t>(micros >> 16),
                     static_cast<std::uint8_t>(micros >> 8), static_cast<std::uint8_t>(micros)});
    }
    MidiTrack& timeSig(std::uint32_t dt, std::uint8_t beats, std::uint8_t power) {
        // The data bytes are the beats, the beat unit as a power of two, and then the fixed clock
        // values 24 and 8.
        return meta(dt, 0x58, {beats, power, 24, 8});
    }
    MidiTrack& keySig(std::uint32_t dt, std::int8_t sharps) {
        // Negative counts are flats, stored as their two's-complement byte; the second data byte,
        // 0, selects major.
        return meta(dt, 0x59, {static_cast<std::uint8_t>(sharps), 0});
    }
    MidiTrack& name(std::string_view text) {
        return meta(0, 0x03, Bytes(text.begin(), text.end()));
    }
    MidiTrack& program(std::uint32_t dt, std::uint8_t p, std::uint8_t ch = 0) {
        return delta(dt).raw({static_cast<std::uint8_t>(0xC0 | ch), p});
    }
    MidiTrack& control(std::uint32_t dt, std::uint8_t c, std::uint8_t v, std::uint8_t ch = 0) {
        return delta(dt).raw({static_cast<std::uint8_t>(0xB0 | ch), c, v});
    }
    MidiTrack& end() { return meta(0, 0x2F, {}); }

    Bytes bytes;
};

// A whole file: "MThd", then one "MTrk" chunk per track.
inline Bytes MidiFile(const std::vector<MidiTrack>& tracks, std::uint16_t division = 120,
                      std::uint16_t format = 1) {
    // The header chunk's length is always 6, covering format, track count and division, each as a
    // big-endian 16-bit value.
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    auto be16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    be16(format);
    be16(static_cast<std::uint16_t>(tracks.size()));
    be16(division);
    for (const MidiTrack& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        const auto n = static_cast<std::uint32_t>(t.bytes.size());
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

// ---- Song files ------------------------------------------------------------------

struct SongTrack {
    // The default name is 20 underscores. The song tests expect a first track carrying it to get
    // the title "Staff 1".
    std::string name = "____________________";
    std::uint8_t mute = 0, channel = 0, volume = 0, transpose = 0;
    std::vector<formats::song::EventRecord> events;
};

class SongFile {
public:
    // A chunk whose length field counts `data` only (a track's header bytes
    // come before it uncounted).
    SongFile& chunk(const char* name, const Bytes& data, const Bytes& header = {}) {
        // The name is copied as exactly four bytes, so it must have at least four characters.
        body_.insert(body_.end(), name, name + 4);
        const std::size_t at = body_.size();
        body_.resize(at + 4);
        platform::StoreLE32(&body_[at], static_cast<std::uint32_t>(data.size()));
        body_.insert(body_.end(), header.begin(), header.end());
        body_.insert(body_.end(), data.begin(), data.end());
        ++chunks_;
        return *this;
    }
    SongFile& meter(const std::vector<formats::song::MeterEntry>& entries) {
        // Entries are packed back to back, kMeterEntrySize bytes each; an empty list gives a chunk
        // of length 0.
        Bytes data(entries.size() * formats::song::kMeterEntrySize);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            formats::song::EncodeMeter(&data[i * formats::song::kMeterEntrySize], entries[i]);
        }
        return chunk("RCTS", data);
    }
    SongFile& markers() { return chunk("RCSE", Bytes(20, 0)); }
    SongFile& tempo(const std::vector<formats::song::TempoEntry>& entries) {
        Bytes data(entries.size() * formats::song::kTempoEntrySize);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            formats::song::EncodeTempo(&data[i * formats::song::kTempoEntrySize], entries[i]);
        }
        return chunk("RCTE", data);
    }
    SongFile& keys() { return chunk("RCKS", Bytes(6, 0)); }
    SongFile& track(const SongTrack& t) {
        // The header holds mute, channel, volume and transpose in bytes 0 to 3, leaves byte 4
        // zero, and puts the name from byte 5 on. The name is cut at 49 characters, so byte 54
        // stays zero.
        Bytes header(55, 0);
        header[0] = t.mute;
        header[1] = t.channel;
        header[2] = t.volume;
        header[3] = t.transpose;
        for (std::size_t i = 0; i < t.name.size() && i < 49; ++i) {
            header[5 + i] = static_cast<std::uint8_t>(t.name[i]);
        }
        Bytes data(t.events.size() * formats::song::kEventSize);
        for (std::size_t i = 0; i < t.events.size(); ++i) {
            formats::song::EncodeEvent(&data[i * formats::song::kEventSize], t.events[i]);
        }
        return chunk("RCTR", data, header);
    }
    // The usual start: 4/4 at 0, markers, tempo 100, key 0.
    SongFile& maps(std::vector<formats::song::MeterEntry> meters = {{4, 4, 0, 0, 0xFFFFFFFF}},
                   std::vector<formats::song::TempoEntry> tempos = {{100, 0}}) {
        // The chunks come in the order meter, markers, tempo, keys.
        return meter(meters).markers().tempo(tempos).keys();
    }
    Bytes bytes(int chunkCount = -1) const {
        Bytes out = {'R', 'L', 'C', 'D', 6, 0, 0, 0, 30, 0, 0, 0, 0, 0};
        // Bytes 10 and 11 hold the chunk count. A chunkCount of 0 or more replaces the counted
        // number, so a file can claim a different number of chunks.
        platform::StoreLE16(&out[10],
                            static_cast<std::uint16_t>(chunkCount < 0 ? chunks_ : chunkCount));
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

private:
    Bytes body_;
    int chunks_ = 0;
};

inline formats::song::EventRecord Note(std::uint32_t time, std::uint32_t duration, std::uint8_t key,
                                       std::uint8_t velocity = 90, std::uint8_t channel = 0) {
    // The fields are time, duration, kind, channel, key, velocity. The tests write non-note events
    // in the same order, with a status byte as the kind.
    return {time, duration, formats::song::kNoteKind, channel, key, velocity};
}

// ---- The score --------------------------------------------------------------------

// Widths of the music font for the tests: a tempo mark's character 12 wide,
// every other character 10.
inline void TestGlyphWidths(Score& score) {
    score.glyphWidths.fill(10);
    score.glyphWidths[kTempoMarkGlyph] = 12;
}

struct Sym {
    std::uint32_t time = 0;
    SymbolEntry entry;
};

// Every symbol of a staff is collected with its time, in walk order. A failed walk fails the test,
// and the pages are released afterwards.
inline std::vector<Sym> Symbols(Score& score, int staff) {
    std::vector<Sym> out;
    SymbolWalker walker(score, staff);
    WalkedSymbol w;
    while (walker.Next(w)) {
        out.push_back({w.time, w.entry});
    }
    EXPECT_FALSE(walker.failed());
    score.ReleasePages();
    return out;
}

// Sounding note heads (not tied continuations) of a staff.
inline std::vector<Sym> Heads(Score& score, int staff) {
    std::vector<Sym> out;
    for (const Sym& s : Symbols(score, staff)) {
        if (IsNoteKind(s.entry.kind) && (s.entry.flags & kTiedFromPrevious) == 0) {
            out.push_back(s);
        }
    }
    return out;
}

inline std::vector<Sym> Rests(Score& score, int staff) {
    std::vector<Sym> out;
    for (const Sym& s : Symbols(score, staff)) {
        // Kinds 19 through 24 are taken as rests; the song tests expect whole rests as kind 19.
        if (s.entry.kind >= 19 && s.entry.kind <= 24) {
            out.push_back(s);
        }
    }
    return out;
}

struct Bar {
    std::uint32_t start = 0;
    MeasureRecord record;
};

inline std::vector<Bar> Bars(Score& score) {
    std::vector<Bar> out;
    RecordWalker walker(score, ScoreList::Measure);
    WalkedRecord r;
    while (walker.Next(r)) {
        out.push_back({r.time, MeasureRecord::Load(r.bytes.data())});
    }
    score.ReleasePages();
    return out;
}

inline std::vector<TempoMark> Tempos(Score& score) {
    std::vector<TempoMark> out;
    RecordWalker walker(score, ScoreList::Tempo);
    WalkedRecord r;
    while (walker.Next(r)) {
        out.push_back(TempoMark::Load(r.bytes.data()));
    }
    score.ReleasePages();
    return out;
}

inline std::vector<KeyMark> Keys(Score& score, int staff) {
    std::vector<KeyMark> out;
    RecordWalker walker(score, ScoreList::Key, staff);
    WalkedRecord r;
    while (walker.Next(r)) {
        out.push_back(KeyMark::Load(r.bytes.data()));
    }
    score.ReleasePages();
    return out;
}

// Every check of a placed score: the lists, the musical rules, and the notes
// the import reported. Violations are printed.
inline void ExpectConsistent(Score& score, const std::vector<ImportedNote>& notes) {
    // The two rule checks share found, so every violation either one reports is printed once
    // through ADD_FAILURE.
    EXPECT_TRUE(CheckScore(score));
    ScoreViolations found;
    EXPECT_TRUE(CheckScoreRules(score, found)) << score.lastError();
    EXPECT_TRUE(CheckImportedNotes(score, notes, found)) << score.lastError();
    for (const std::string& line : found.lines) {
        ADD_FAILURE() << line;
    }
}

// A reset score over fresh stores in a private TMPDIR, and the import of bytes.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestGlyphWidths(score);
        // A failed reset stops the test at once and shows the score's last error.
        ASSERT_TRUE(ResetScore(score)) << score.lastError();
    }
    void TearDown() override {
        // Pages are released before the final check, as the readers do after each walk.
        score.ReleasePages();
        EXPECT_TRUE(CheckScore(score));
    }

    platform::WORD Midi(const Bytes& file) {
        // notes is cleared and pointed at again on each import, so it holds only that import's
        // notes.
        notes.clear();
        options.notes = &notes;
        return LoadImportedBytes(file, 1, score, options);
    }
    platform::WORD Song(const Bytes& file) {
        notes.clear();
        options.notes = &notes;
        // Song passes 4 as the second argument where Midi passes 1; otherwise the two are the
        // same.
        return LoadImportedBytes(file, 4, score, options);
    }

    store::test::PrivateTempDir tempDir; // first: the stores' files go there
    // Members are built in declaration order and destroyed in reverse, so the score and its stores
    // go before the folder does.
    Score score;
    std::vector<ImportedNote> notes;
    ImportOptions options;
};

} // namespace notation::test

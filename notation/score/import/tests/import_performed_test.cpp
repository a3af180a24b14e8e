// MIDI files as people play them and sequencers write them, imported into
// scores: notes that overlap within a track, chords whose notes end at
// different times, notes struck while others still sound, the same key struck
// again while it sounds, humanised times and lengths, the sustain pedal, odd
// meters and meter changes, several divisions. Every import must keep the
// score's rules: each symbol on a grid column, no piece across a bar line,
// every tie chain reaching its pieces with its total in its head, every
// imported note standing once at its time.

#include "notation/score/import/tests/import_test_builders.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace notation::test {
namespace {

// A small deterministic generator (splitmix64), the same on every platform.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : state_(seed) {}
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    // An integer in [lo, hi].
    int between(int lo, int hi) {
        return lo + static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1)));
    }
    bool chance(int percent) { return below(100) < static_cast<std::uint32_t>(percent); }

private:
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

struct Meter {
    std::uint8_t beats = 4;
    std::uint8_t power = 2; // the beat unit is 2 to this power
};

struct PerformedFile {
    std::uint64_t seed;
    std::uint16_t division;
    Meter meter;
    Meter change;             // beats 0: no change
    std::uint32_t changeBars; // the change stands after this many bars
    int tracks;               // note tracks after the tempo track
};

// One timed event of a track before it is written with delta times. Events at
// one time go in the order note-off, note-on, pedal, as sequencers write them.
struct Timed {
    std::uint32_t time;
    int order; // 0 note-off, 1 note-on, 2 pedal
    std::uint8_t key;
    std::uint8_t value;
};

// A performed track of `division` ticks per quarter on `channel`.
MidiTrack PerformedTrack(Dice& dice, std::uint16_t division, std::uint8_t channel, int voice) {
    const std::uint32_t q = division;
    // Note values as played, in quarters: 16th, eighth, dotted eighth,
    // quarter, dotted quarter, half, dotted half, whole, triplet eighth and
    // quarter, a fifth of a quarter.
    static constexpr std::array<std::pair<int, int>, 11> kValues{
        {{1, 4}, {1, 2}, {3, 4}, {1, 1}, {3, 2}, {2, 1}, {3, 1}, {4, 1}, {1, 3}, {2, 3}, {1, 5}}};
    std::vector<Timed> events;
    const int low = 60 - 10 * voice;
    std::uint32_t t = dice.below(4 * q);
    const int count = dice.between(60, 160);
    for (int i = 0; i < count; ++i) {
        const auto& [num, den] = kValues[dice.below(kValues.size())];
        const int jitter = static_cast<int>(q / 10);
        const int length =
            std::max(1, static_cast<int>(q) * num / den + dice.between(-jitter, jitter));
        const std::uint32_t start = static_cast<std::uint32_t>(
            std::max(0, static_cast<int>(t) +
                            dice.between(-static_cast<int>(q / 8), static_cast<int>(q / 8))));
        // A chord of one to three notes, each held a little differently; a
        // key can come twice (struck twice at once).
        const int notes = dice.chance(60) ? 1 : dice.between(2, 3);
        std::uint8_t lastKey = 0;
        for (int k = 0; k < notes; ++k) {
            const auto key =
                static_cast<std::uint8_t>(std::clamp(low + dice.between(-14, 14), 0, 127));
            const int held = std::max(
                1, length + dice.between(-static_cast<int>(q / 4), static_cast<int>(q / 4)));
            events.push_back({start, 1, key, static_cast<std::uint8_t>(dice.between(40, 110))});
            events.push_back({start + static_cast<std::uint32_t>(held), 0, key, 0});
            lastKey = key;
        }
        // The same key struck again while it still sounds.
        if (dice.chance(8)) {
            const std::uint32_t again = start + static_cast<std::uint32_t>(length / 2);
            events.push_back({again, 1, lastKey, 70});
            events.push_back({again + static_cast<std::uint32_t>(length), 0, lastKey, 0});
        }
        if (dice.chance(6)) {
            events.push_back({start, 2, 64, static_cast<std::uint8_t>(dice.chance(50) ? 127 : 0)});
        }
        // Mostly legato; sometimes the next note comes while this one sounds.
        t += dice.chance(85) ? static_cast<std::uint32_t>(length)
                             : static_cast<std::uint32_t>(length / 2);
    }
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });

    MidiTrack track;
    track.name("Voice " + std::to_string(voice + 1));
    track.program(0, static_cast<std::uint8_t>(dice.below(128)), channel);
    std::uint32_t last = 0;
    for (const Timed& e : events) {
        const std::uint32_t dt = e.time - last;
        last = e.time;
        if (e.order == 2) {
            track.control(dt, e.key, e.value, channel);
        } else if (e.order == 1) {
            track.on(dt, e.key, e.value, channel);
        } else if (dice.chance(30)) {
            track.on(dt, e.key, 0, channel); // a note-on of velocity 0 ends it
        } else {
            track.off(dt, e.key, channel);
        }
    }
    return track.end();
}

Bytes PerformedMidiFile(const PerformedFile& f) {
    Dice dice(f.seed);
    std::vector<MidiTrack> tracks;
    MidiTrack conductor;
    conductor.tempo(0, 400000 + 50000 * dice.below(8)).timeSig(0, f.meter.beats, f.meter.power);
    conductor.keySig(0, static_cast<std::int8_t>(dice.between(-4, 4)));
    if (f.change.beats != 0) {
        const std::uint32_t bar = 4u * f.division * f.meter.beats >> f.meter.power;
        conductor.timeSig(bar * f.changeBars, f.change.beats, f.change.power);
    }
    tracks.push_back(conductor.end());
    for (int i = 0; i < f.tracks; ++i) {
        tracks.push_back(PerformedTrack(dice, f.division, static_cast<std::uint8_t>(i), i));
    }
    return MidiFile(tracks, f.division);
}

using PerformedImport = ImportTest;

TEST_F(PerformedImport, EveryImportKeepsTheScoresRules) {
    const PerformedFile files[] = {
        {1, 96, {3, 2}, {}, 0, 2},        {2, 120, {6, 3}, {3, 2}, 4, 3},
        {3, 192, {5, 2}, {}, 0, 4},       {4, 384, {4, 2}, {5, 2}, 3, 2},
        {5, 480, {3, 2}, {6, 3}, 5, 3},   {6, 960, {6, 3}, {}, 0, 1},
        {7, 120, {5, 2}, {3, 2}, 2, 4},   {8, 480, {12, 3}, {7, 3}, 2, 2},
        {9, 96, {2, 1}, {3, 2}, 6, 3},    {10, 192, {7, 3}, {4, 2}, 3, 2},
        {11, 384, {3, 2}, {5, 2}, 8, 4},  {12, 960, {5, 2}, {6, 3}, 1, 3},
        {13, 120, {6, 3}, {5, 2}, 2, 2},  {14, 480, {4, 2}, {3, 2}, 7, 4},
        {15, 96, {5, 2}, {}, 0, 3},       {16, 192, {3, 2}, {6, 3}, 2, 2},
        {17, 120, {4, 2}, {}, 0, 4},      {18, 960, {3, 2}, {7, 3}, 4, 3},
        {19, 384, {6, 3}, {12, 3}, 5, 2}, {20, 480, {5, 2}, {4, 2}, 9, 4},
        {21, 96, {12, 3}, {}, 0, 2},      {22, 120, {3, 2}, {3, 3}, 3, 3},
        {23, 192, {6, 3}, {5, 2}, 1, 4},  {24, 960, {4, 2}, {6, 3}, 6, 2},
    };
    for (const PerformedFile& f : files) {
        SCOPED_TRACE(testing::Message() << "seed " << f.seed << ", division " << f.division << ", "
                                        << int{f.meter.beats} << "/" << (1 << f.meter.power));
        ASSERT_EQ(Midi(PerformedMidiFile(f)), 0) << score.lastError();
        EXPECT_EQ(score.staffCount, static_cast<std::uint32_t>(f.tracks));
        EXPECT_GT(notes.size(), 100u);
        ExpectConsistent(score, notes);
    }
}

// A note as played: start and length in ticks at 120 a quarter, and its key.
struct Played {
    std::uint32_t start, length;
    std::uint8_t key;
};

// One track of played notes in the key with `sharps` (negative: flats): at
// each time the note-offs come first, then the note-ons, each in the order
// given. A note-off ends the earliest waiting note-on of its key, so a key
// struck again goes in after the first stroke.
MidiTrack TrackOf(const std::vector<Played>& played, std::int8_t sharps) {
    std::vector<Timed> events;
    for (const Played& p : played) {
        events.push_back({p.start, 1, p.key, 100});
        events.push_back({p.start + p.length, 0, p.key, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    MidiTrack track;
    track.keySig(0, sharps);
    std::uint32_t last = 0;
    for (const Timed& e : events) {
        if (e.order == 1) {
            track.on(e.time - last, e.key);
        } else {
            track.off(e.time - last, e.key);
        }
        last = e.time;
    }
    return track.end();
}

// The faults the generated files hit, each in a few notes (4/4).
TEST_F(PerformedImport, OverlappingNotesKeepTheirTiesAndStandOnce) {
    const struct {
        const char* name;
        std::vector<Played> played;
        std::int8_t sharps = 0;
        // The heads (time, key, duration) in list order, where a row says
        // how the clash is settled; empty: not checked.
        std::vector<std::tuple<std::uint32_t, int, int>> heads = {};
    } rows[] = {
        // C, C sharp and D: D flat and D are spelled on one line; as a chord
        // tied over the bar line only the last of them keeps its tie, the
        // other ends with its first piece.
        {"one line twice in a tied chord",
         {{450, 60, 62}, {450, 60, 61}, {450, 60, 60}},
         0,
         {{450, 62, 30}, {450, 61, 60}, {450, 60, 60}}},
        // Two whole notes of one key at one time, written as a dotted half
        // tied over the bar line: one note, the longer.
        {"one key twice at once", {{120, 480, 69}, {120, 490, 69}}, 0, {{120, 69, 480}}},
        // A G sharp at the bar line, then a G of the same line from the last
        // quarter before it, tied over the bar line.
        {"a tied note starts over a note of its line", {{480, 120, 68}, {360, 240, 67}}},
        // The same key struck again at the bar line while its tied piece
        // stands there: the first stroke ends there.
        {"a key struck again at its tied piece",
         {{360, 240, 64}, {480, 120, 64}},
         0,
         {{360, 64, 120}, {480, 64, 120}}},
        // Notes joining a tied G at the bar line in E major: the chord is
        // spelled anew (G as F double sharp), the piece keeps its chain's line.
        {"notes join a tied piece", {{360, 240, 67}, {480, 120, 68}, {480, 120, 71}}, 4},
        // A chord at the last quarter grows (a longer note joins it) over a
        // note of its key standing on the bar line: that note's key stops it.
        {"a chord grows over its key", {{360, 120, 64}, {480, 120, 64}, {360, 240, 60}}},
        // The same in E major with the key on another line: G, spelled F
        // double sharp in the chord, stops where G is struck again, so a note
        // joining there finds the key once.
        {"a chord grows over its key on another line",
         {{360, 120, 67},
          {360, 120, 68},
          {360, 120, 71},
          {480, 120, 67},
          {360, 240, 60},
          {480, 180, 76}},
         4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(Midi(MidiFile({TrackOf(r.played, r.sharps)})), 0) << score.lastError();
        EXPECT_EQ(notes.size(), r.played.size());
        ExpectConsistent(score, notes);
        if (!r.heads.empty()) {
            std::vector<std::tuple<std::uint32_t, int, int>> heads;
            for (const Sym& h : Heads(score, 0)) {
                heads.emplace_back(h.time, h.entry.data1, h.entry.duration);
            }
            EXPECT_EQ(heads, r.heads);
        }
    }
}

TEST_F(PerformedImport, RestsBeforeALateFirstNoteStandOnColumns) {
    // 7/8: the first note in the second measure; the rests 60 + 120 + 240 of
    // the first measure each stand on a column of their own.
    ASSERT_EQ(Midi(MidiFile({MidiTrack().timeSig(0, 7, 3).note(420, 60, 120).end()})), 0);
    const auto rests = Rests(score, 0);
    ASSERT_EQ(rests.size(), 3u);
    EXPECT_EQ(rests[0].time, 0u);
    EXPECT_EQ(rests[1].time, 60u);
    EXPECT_EQ(rests[2].time, 180u);
    ExpectConsistent(score, notes);
}

} // namespace
} // namespace notation::test

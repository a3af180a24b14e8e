// The song's tempo, time-signature and key maps as a standard MIDI file fills
// them: tempos in whole beats a minute, rounded to the nearest, and entries a
// file repeats (once per track) stored once. Every file is written to a
// temporary folder and read from there as File Open reads it.

#include "platform/files.h"
#include "sequencer/files/midi_file.h"
#include "sequencer/model/key_map.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/tests/song_test_support.h"
#include "store/tests/store_test_support.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sequencer {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::WORD;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes be(std::uint32_t v, int bytes) {
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return out;
}

// A delta time of at most 2 bytes, enough for these files.
Bytes delta(std::uint32_t t) {
    return t < 0x80 ? Bytes{std::uint8_t(t)}
                    : Bytes{std::uint8_t(0x80 | (t >> 7)), std::uint8_t(t & 0x7F)};
}
Bytes meta(std::uint32_t dt, std::uint8_t type, const Bytes& data) {
    return delta(dt) + Bytes{0xFF, type, std::uint8_t(data.size())} + data;
}
Bytes tempo(std::uint32_t dt, std::uint32_t micros) {
    return meta(dt, 0x51, be(micros, 3));
}
Bytes meter(std::uint32_t dt, int beats, int power) {
    return meta(dt, 0x58, {std::uint8_t(beats), std::uint8_t(power), 24, 8});
}
Bytes keysig(std::uint32_t dt, int sharps) {
    return meta(dt, 0x59, {std::uint8_t(sharps), 0});
}
Bytes note(std::uint32_t dt, int key) {
    return delta(dt) + Bytes{0x90, std::uint8_t(key), 100} + delta(60) +
           Bytes{0x80, std::uint8_t(key), 64};
}
Bytes eot() {
    return meta(0, 0x2F, {});
}
// Division 120: file ticks are song ticks.
Bytes smf(const std::vector<Bytes>& tracks) {
    Bytes out = Bytes{'M', 'T', 'h', 'd'} + be(6, 4) + be(1, 2) + be(tracks.size(), 2) + be(120, 2);
    for (const Bytes& t : tracks) {
        out = out + Bytes{'M', 'T', 'r', 'k'} + be(static_cast<std::uint32_t>(t.size()), 4) + t;
    }
    return out;
}

class MidiMaps : public test::SongTest {
protected:
    // Writes the file into the temporary folder and reads it from there.
    WORD readFromFile(const Bytes& file) {
        const std::string path = folder.dir() + "/song.mid";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            ADD_FAILURE() << path;
            return 0xFFFF;
        }
        const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
        std::fclose(f);
        EXPECT_TRUE(written);
        const platform::HFILE h = platform::_lopen(path.c_str(), platform::OF_READ);
        EXPECT_NE(h, platform::HFILE_ERROR);
        const WORD err = ReadMidiFile(h, song);
        platform::_lclose(h);
        return err;
    }

    // time, bpm
    std::vector<std::array<std::uint32_t, 2>> tempos() { return test::TempoRows(song); }
    // first measure, beats, beat size, start time, length
    std::vector<std::array<std::uint32_t, 5>> meters() { return test::MeterRows(song); }
    // time, sharps
    std::vector<std::array<std::int64_t, 2>> keys() { return test::KeyRows(song); }

    store::test::PrivateTempDir folder;
};

TEST_F(MidiMaps, TempoIsRoundedToTheNearestBeatPerMinute) {
    const struct {
        std::uint32_t micros;
        std::uint32_t bpm;
    } rows[] = {
        {526316, 114}, // 113.99995
        {530000, 113}, // 113.2
        {521740, 115}, // 114.9998
        {1000001, 60}, // 59.99994
        {960000, 63},  // 62.5 exactly goes up
        {480000, 125}, // exact
        {250000, 240}, // exact, the top
        {239000, 240}, // 251.0 is limited to 240
        {1463415, 41}, // 40.99999
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.micros);
        ASSERT_EQ(readFromFile(smf({tempo(0, r.micros) + tempo(480, r.micros - 1) + eot(),
                                    note(0, 60) + eot()})),
                  0);
        // The second tempo, a microsecond faster, rounds the same way.
        EXPECT_EQ(tempos(), (std::vector<std::array<std::uint32_t, 2>>{{0, r.bpm}, {480, r.bpm}}));
        EXPECT_EQ(song.currentTempo.entry.tempo, r.bpm);
    }
}

TEST_F(MidiMaps, AnEntryRepeatedAtTheSameTimeIsStoredOnce) {
    constexpr std::uint32_t kAll = 0xFFFFFFFF;
    const struct {
        const char* what;
        std::vector<Bytes> tracks;
        std::vector<std::array<std::uint32_t, 2>> tempos;
        std::vector<std::array<std::uint32_t, 5>> meters;
        std::vector<std::array<std::int64_t, 2>> keys;
    } rows[] = {
        {"every track repeats the conductor's maps",
         {tempo(0, 500000) + meter(0, 4, 2) + keysig(0, 2) + meter(960, 3, 2) + tempo(0, 400000) +
              keysig(0, -1) + eot(),
          tempo(0, 500000) + meter(0, 4, 2) + keysig(0, 2) + meter(960, 3, 2) + tempo(0, 400000) +
              keysig(0, -1) + note(0, 60) + eot(),
          tempo(0, 500000) + meter(0, 4, 2) + keysig(0, 2) + meter(960, 3, 2) + tempo(0, 400000) +
              keysig(0, -1) + note(0, 64) + eot()},
         {{0, 120}, {960, 150}},
         {{0, 4, 4, 0, 960}, {2, 3, 4, 960, kAll - 960}},
         {{0, 2}, {960, -1}}},
        {"one track repeats its own entry",
         {meter(0, 6, 3) + meter(0, 6, 3) + tempo(0, 600000) + tempo(0, 600000) + keysig(0, 3) +
          keysig(0, 3) + note(0, 60) + eot()},
         {{0, 100}},
         {{0, 6, 8, 0, kAll}},
         {{0, 3}}},
        {"equal tempos that round alike are one entry",
         {tempo(0, 526316) + note(0, 60) + eot(), tempo(0, 526315) + eot()},
         {{0, 114}},
         {{0, 4, 4, 0, kAll}},
         {{0, 0}}},
        {"a different entry at the same time is kept, and the one before it comes back",
         {meter(0, 4, 2) + eot(), meter(0, 3, 2) + eot(), meter(0, 4, 2) + note(0, 60) + eot()},
         {{0, 100}},
         {{0, 4, 4, 0, 0}, {0, 3, 4, 0, 0}, {0, 4, 4, 0, kAll}},
         {{0, 0}}},
        {"the same entry at another time is kept",
         {keysig(0, 1) + keysig(480, 1) + note(0, 60) + eot()},
         {{0, 100}},
         {{0, 4, 4, 0, kAll}},
         {{0, 1}, {480, 1}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(readFromFile(smf(r.tracks)), 0);
        EXPECT_EQ(tempos(), r.tempos);
        EXPECT_EQ(meters(), r.meters);
        EXPECT_EQ(keys(), r.keys);
    }
}

} // namespace
} // namespace sequencer

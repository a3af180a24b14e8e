// sonavel play as a whole program through the real driver, read back from what
// it produced: the capture log when a stop signal ends the run, and the WAV file
// of the soft synth for its level. The MIDI files are made here.

#include "tool_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sstream>
#include <sys/mman.h>
#include <thread>

#ifndef SONAVEL_DRIVER_BUILD_DIR
#error "the tests need the build tree's drivers folder"
#endif

namespace sonavel_tool::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- Files ---------------------------------------------------------------------------

class Scratch {
public:
    Scratch() {
        static int count = 0;
        path_ = fs::temp_directory_path() /
                ("sonavel-playout-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void PutBig(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// One event of a track: its tick from the track's start and its bytes.
struct Event {
    std::uint32_t tick;
    Bytes bytes;
};

// A format 1 MIDI file of 480 ticks a quarter note; each track is sorted by tick.
Bytes MidiFile(std::vector<std::vector<Event>> tracks) {
    Bytes file{'M', 'T', 'h', 'd'};
    PutBig(file, 6, 4);
    PutBig(file, 1, 2);
    PutBig(file, static_cast<std::uint32_t>(tracks.size()), 2);
    PutBig(file, 480, 2);
    for (auto& events : tracks) {
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.tick < b.tick; });
        Bytes body;
        std::uint32_t now = 0;
        for (const Event& e : events) {
            std::uint32_t delta = e.tick - now;
            now = e.tick;
            Bytes quantity{static_cast<std::uint8_t>(delta & 0x7F)};
            while ((delta >>= 7) != 0) {
                quantity.insert(quantity.begin(), static_cast<std::uint8_t>(0x80 | (delta & 0x7F)));
            }
            body.insert(body.end(), quantity.begin(), quantity.end());
            body.insert(body.end(), e.bytes.begin(), e.bytes.end());
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        PutBig(file, static_cast<std::uint32_t>(body.size()), 4);
        file.insert(file.end(), body.begin(), body.end());
    }
    return file;
}

// Notes of `keys` on `channel` from `tick` for `length` ticks.
void Chord(std::vector<Event>& track, int channel, std::initializer_list<int> keys,
           std::uint32_t tick, std::uint32_t length, int velocity) {
    for (int key : keys) {
        track.push_back(
            {tick, {std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(velocity)}});
        track.push_back({tick + length, {std::uint8_t(0x80 | channel), std::uint8_t(key), 0}});
    }
}

// ---- Running the tool ------------------------------------------------------------------

// The tool's settings: a K3.INI of its own, the build's drivers and a shared
// segment no other program uses.
class PlayTool {
public:
    explicit PlayTool(const std::string& iniKeys = "") {
        std::ofstream(scratch_ / "K3.INI") << "[Sonavel]\nMIDIDLL=k3_multi\n" << iniKeys;
    }
    ~PlayTool() {
        const std::string name = SegmentName();
        ::shm_unlink(name.c_str());
    }

    // Starts the tool with `args`; returns its process id.
    pid_t Start(const std::vector<std::string>& args) const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::freopen((scratch_ / "out.txt").c_str(), "w", stdout);
            std::freopen((scratch_ / "err.txt").c_str(), "w", stderr);
            ::setenv("SONAVEL_INI", (scratch_ / "K3.INI").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", scratch_.path().c_str(), 1);
            ::setenv("SONAVEL_DRIVER_DIR", SONAVEL_DRIVER_BUILD_DIR, 1);
            ::setenv("SONAVEL_SHARED_NAME", SegmentName().c_str(), 1);
            ::unsetenv("SONAVEL_MIDI_OUT");
            std::string tool = SONAVEL_TOOL;
            std::vector<std::string> copy = args;
            std::vector<char*> argv{tool.data()};
            for (auto& a : copy) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Waits for the tool: its exit status, or minus the signal that killed it.
    static int Wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    int Run(const std::vector<std::string>& args) const { return Wait(Start(args)); }
    std::string Err() const { return ReadWholeFile(scratch_ / "err.txt"); }
    const Scratch& scratch() const { return scratch_; }

private:
    static std::string SegmentName() { return "/sonavel-playout-" + std::to_string(::getpid()); }

    Scratch scratch_;
};

// The lines of a capture log as bytes.
std::vector<Bytes> CaptureMessages(const fs::path& log) {
    std::vector<Bytes> messages;
    std::istringstream lines(ReadWholeFile(log));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        double ms = 0;
        fields >> ms;
        Bytes bytes;
        std::string hex;
        while (fields >> hex) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
        }
        messages.push_back(bytes);
    }
    return messages;
}

bool IsNoteOn(const Bytes& m) {
    return m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] != 0;
}
bool IsNoteOff(const Bytes& m) {
    return m.size() == 3 && ((m[0] & 0xF0) == 0x80 || ((m[0] & 0xF0) == 0x90 && m[2] == 0));
}

// ---- A stop signal during play ------------------------------------------------------------

struct SignalCase {
    int signal;
    int status;
};

class PlayStopSignal : public ::testing::TestWithParam<SignalCase> {};

// Held chords with the pedal down on four channels, for a minute: the signal
// comes while all of them sound.
TEST_P(PlayStopSignal, ReleasesEveryNoteAndThePedalThenExitsWithTheSignalStatus) {
    const SignalCase c = GetParam();
    PlayTool tool;
    std::vector<Event> track;
    int notes = 0;
    for (int channel = 0; channel < 4; ++channel) {
        track.push_back({0, {std::uint8_t(0xB0 | channel), 64, 127}});
        Chord(track, channel, {48 + channel, 55 + channel, 64 + channel}, 0, 480 * 120, 90);
        notes += 3;
    }
    const fs::path song = tool.scratch() / "held.mid";
    const fs::path log = tool.scratch() / "held.log";
    WriteFile(song, MidiFile({track}));

    // The real clock, so the run lasts until the signal comes.
    const pid_t pid = tool.Start({"play", song.string(), "--out", "capture:" + log.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    auto sounding = [&] {
        const auto m = CaptureMessages(log);
        return std::count_if(m.begin(), m.end(), IsNoteOn);
    };
    while (sounding() < notes && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(sounding(), notes) << tool.Err();
    ::kill(pid, c.signal);
    EXPECT_EQ(PlayTool::Wait(pid), c.status) << tool.Err();

    const auto messages = CaptureMessages(log);
    std::map<std::pair<int, int>, int> held; // (channel, key) -> on minus off
    std::size_t lastOn = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Bytes& m = messages[i];
        if (IsNoteOn(m)) {
            ++held[{m[0] & 0x0F, m[1]}];
            lastOn = i;
        } else if (IsNoteOff(m) && held[{m[0] & 0x0F, m[1]}] > 0) {
            --held[{m[0] & 0x0F, m[1]}];
        }
    }
    for (const auto& [note, count] : held) {
        EXPECT_EQ(count, 0) << "channel " << note.first << " key " << note.second;
    }
    std::array<bool, 16> pedalUp{};
    for (std::size_t i = lastOn + 1; i < messages.size(); ++i) {
        const Bytes& m = messages[i];
        if (m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] == 64 && m[2] == 0) {
            pedalUp[m[0] & 0x0F] = true;
        }
    }
    for (int channel = 0; channel < 16; ++channel) {
        EXPECT_TRUE(pedalUp[channel]) << "sustain off on channel " << channel + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, PlayStopSignal,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143}));

// ---- The soft synth's level ------------------------------------------------------------

struct Level {
    int peak = 0;        // largest sample magnitude, in 16-bit steps
    double rmsDb = -200; // dBFS over the whole file
};

// The level of a 16-bit stereo WAV file as the soft synth renders it.
Level LevelOf(const fs::path& wav) {
    const std::string bytes = ReadWholeFile(wav);
    Level level;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const auto size = std::uint32_t(std::uint8_t(bytes[at + 4])) |
                          std::uint32_t(std::uint8_t(bytes[at + 5])) << 8 |
                          std::uint32_t(std::uint8_t(bytes[at + 6])) << 16 |
                          std::uint32_t(std::uint8_t(bytes[at + 7])) << 24;
        if (id == "data") {
            double sum = 0;
            std::size_t count = 0;
            for (std::size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < bytes.size(); i += 2) {
                const auto sample =
                    static_cast<std::int16_t>(std::uint16_t(std::uint8_t(bytes[i])) |
                                              std::uint16_t(std::uint8_t(bytes[i + 1])) << 8);
                level.peak = std::max(level.peak, std::abs(int(sample)));
                sum += double(sample) * sample;
                ++count;
            }
            if (count > 0 && sum > 0) {
                level.rmsDb = 10 * std::log10(sum / count / (32768.0 * 32768.0));
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return level;
}

// An orchestra at full strength: fifteen channels of six-note fortissimo chords.
Bytes DenseFile() {
    std::vector<std::vector<Event>> tracks;
    const int programs[] = {48, 49, 56, 57, 60, 61, 40, 41, 42, 43, 19, 0, 16, 52, 62};
    int p = 0;
    for (int channel = 0; channel < 16; ++channel) {
        if (channel == 9) {
            continue;
        }
        std::vector<Event> track{{0, {std::uint8_t(0xC0 | channel), std::uint8_t(programs[p++])}},
                                 {0, {std::uint8_t(0xB0 | channel), 7, 127}},
                                 {0, {std::uint8_t(0xB0 | channel), 11, 127}}};
        for (int bar = 0; bar < 3; ++bar) {
            const int root = 36 + (bar * 5) % 12;
            Chord(track, channel, {root, root + 7, root + 12, root + 16, root + 19, root + 24},
                  std::uint32_t(bar * 960), 960, 127);
        }
        tracks.push_back(std::move(track));
    }
    return MidiFile(tracks);
}

// A solo piano line, softly played.
Bytes QuietFile() {
    std::vector<Event> track{{0, {0xC0, 0}}};
    const int line[] = {60, 62, 64, 65, 67, 65, 64, 62, 60, 64, 67, 72};
    for (std::size_t i = 0; i < std::size(line); ++i) {
        Chord(track, 0, {line[i]}, std::uint32_t(i * 240), 240, 64);
    }
    return MidiFile({track});
}

TEST(SoftSynthLevel, ADenseFileNeverReachesFullScaleAndAQuietOneIsLouder) {
    PlayTool tool;
    const fs::path dense = tool.scratch() / "dense.mid";
    const fs::path quiet = tool.scratch() / "quiet.mid";
    WriteFile(dense, DenseFile());
    WriteFile(quiet, QuietFile());
    auto render = [&](const PlayTool& t, const fs::path& song, const std::string& name) {
        const fs::path wav = t.scratch() / name;
        EXPECT_EQ(t.Run({"play", song.string(), "--out", "wav:" + wav.string()}), 0) << t.Err();
        return LevelOf(wav);
    };

    const Level loud = render(tool, dense, "dense.wav");
    EXPECT_GT(loud.rmsDb, -20.0);
    EXPECT_LT(loud.peak, 32767) << "a sample at full scale";

    // The level the soft synth had before (FluidSynth's gain of 0.4, -8 dB),
    // named in SYNTHGAIN, against the default.
    const Level soft = render(tool, quiet, "quiet.wav");
    const PlayTool before("SYNTHGAIN=-8\n");
    const Level old = render(before, quiet, "quiet-before.wav");
    EXPECT_GT(soft.rmsDb, old.rmsDb + 3.0);
    EXPECT_LT(soft.peak, 32767);
}

} // namespace
} // namespace sonavel_tool::test

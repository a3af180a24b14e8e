// MIDI devices, the mapper, the loopback input, timers and the virtual clock,
// through the calls the drivers use, with the capture device as the real
// output whose log shows exactly what was sent.

#include "platform/midi_mapper.h"
#include "platform/midi_message.h"
#include "platform/midi_ports.h"
#include "platform/midi_test_support.h"
#include "platform/mmsystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;
using mmtest::ReadLines;
using mmtest::Scratch;

namespace {

// Packs the status into the low byte, then the first and second data bytes above it. So Msg(0x90,
// 0x3C, 0x64) is 0x643C90, and it is logged as "90 3C 64".
constexpr DWORD Msg(BYTE status, BYTE d1, BYTE d2) {
    return mm::PackShortMessage(status, d1, d2);
}

// ---- Decoding packed messages -------------------------------------------------------

struct DecodeCase {
    // The short message as handed to the device; any bytes beyond the ones the status needs are
    // ignored.
    DWORD packed;
    // The running status in effect before this message; 0 means none.
    BYTE running;
    MMRESULT result;
    // Only the bytes present in the packed value, so a running-status message lacks its status
    // byte.
    const char* sent; // hex as sent
    // The same message with the running status put back in front.
    const char* full; // hex with status
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Decodes once and compares both hex forms. The message is in running form exactly when bit 7 of
// the low byte is clear. For example, 0x00643C with running 0x90 gives "3C 64" as sent and "90 3C
// 64" in full.
TEST_P(DecodeTest, GivesBothForms) {
    const DecodeCase& c = GetParam();
    mm::DecodedMessage d;
    ASSERT_EQ(mm::DecodeShortMessage(c.packed, c.running, &d), c.result);
    // On a refused message the decoded fields are not compared, only the result.
    if (c.result != MMSYSERR_NOERROR) {
        return;
    }
    // The longest form, three bytes as "90 3C 64", takes 9 characters with the terminator, so 16
    // leaves room.
    char sent[16];
    char full[16];
    mm::FormatHexBytes(d.sent, sent);
    mm::FormatHexBytes(d.full, full);
    EXPECT_STREQ(sent, c.sent);
    EXPECT_STREQ(full, c.full);
    EXPECT_EQ(d.runningForm, (c.packed & 0x80) == 0);
}

// A program change (C3) or time code (F1) takes one data byte, and a pitch bend (E0) takes two
// even when they are zero. Real-time F8 stands alone and ignores the running 0x90. The last case
// is 0x00BC3C under running 0x90: its second data byte 0xBC has the top bit set, so it is refused.
INSTANTIATE_TEST_SUITE_P(
    Messages, DecodeTest,
    ::testing::Values(
        DecodeCase{0x643C90, 0, MMSYSERR_NOERROR, "90 3C 64", "90 3C 64"},
        DecodeCase{0x00643C, 0x90, MMSYSERR_NOERROR, "3C 64", "90 3C 64"},
        DecodeCase{0xFF0005C3, 0, MMSYSERR_NOERROR, "C3 05", "C3 05"}, // extra bytes ignored
        DecodeCase{0x000006, 0xC3, MMSYSERR_NOERROR, "06", "C3 06"},
        DecodeCase{0x0040E0, 0, MMSYSERR_NOERROR, "E0 40 00", "E0 40 00"},
        DecodeCase{0x0000F8, 0x90, MMSYSERR_NOERROR, "F8", "F8"},
        DecodeCase{0x0001F1, 0, MMSYSERR_NOERROR, "F1 01", "F1 01"},
        DecodeCase{0x007F3C, 0, MMSYSERR_INVALPARAM, "", ""},    // no running status
        DecodeCase{0x007F3C, 0xF2, MMSYSERR_INVALPARAM, "", ""}, // system status cannot run
        DecodeCase{0x0000F0, 0, MMSYSERR_INVALPARAM, "", ""},    // system exclusive
        DecodeCase{0x0000F7, 0, MMSYSERR_INVALPARAM, "", ""},
        DecodeCase{0x80BC90, 0, MMSYSERR_INVALPARAM, "", ""}, // data byte with top bit
        DecodeCase{0x00BC00 | 0x3C, 0x90, MMSYSERR_INVALPARAM, "", ""}));

// Channel statuses 0x80 to 0xEF become the running status. System common 0xF0 to 0xF7 clears it to
// 0, while real-time 0xF8 to 0xFF leaves it as it was.
TEST(RunningStatusRule, ChannelSetsCommonClearsRealTimeKeeps) {
    EXPECT_EQ(mm::NextRunningStatus(0, 0x93), 0x93);
    EXPECT_EQ(mm::NextRunningStatus(0x93, 0xC1), 0xC1);
    EXPECT_EQ(mm::NextRunningStatus(0x93, 0xF8), 0x93);
    EXPECT_EQ(mm::NextRunningStatus(0x93, 0xFE), 0x93);
    EXPECT_EQ(mm::NextRunningStatus(0x93, 0xF2), 0);
    EXPECT_EQ(mm::NextRunningStatus(0x93, 0xF6), 0);
}

// ---- Devices and their names ------------------------------------------------------------

class DevicesTest : public ::testing::Test {
protected:
    // Each test gets its own Scratch; path() names files under it, and the mapper tests expect the
    // configuration lookup to resolve beneath it.
    Scratch scratch_;
};

// Returns the product name that device's caps report, for comparing device names as strings.
std::string OutName(UINT device) {
    MIDIOUTCAPS caps;
    EXPECT_EQ(midiOutGetDevCaps(device, &caps, sizeof caps), MMSYSERR_NOERROR);
    return caps.szPname;
}

// Device 0 is the synth and devices 1 to N follow the output ports in listed order. Each port name
// is cut to 31 characters so it fits the name field with its terminator. MIDI_MAPPER answers with
// its own caps; the id equal to the device count and a null record are both refused.
TEST_F(DevicesTest, OutputDevicesAreTheSynthThenEveryPort) {
    const std::vector<std::string> ports = mm::ListOutputPorts();
    ASSERT_EQ(midiOutGetNumDevs(), 1 + ports.size());
    MIDIOUTCAPS caps;
    ASSERT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Sonavel Soft Synth");
    EXPECT_EQ(caps.wTechnology, MOD_SWSYNTH);
    EXPECT_EQ(caps.wChannelMask, 0xFFFF);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(OutName(static_cast<UINT>(i + 1)), ports[i].substr(0, 31));
    }
    EXPECT_EQ(OutName(MIDI_MAPPER), "Sonavel MIDI Mapper");
    EXPECT_EQ(midiOutGetDevCaps(midiOutGetNumDevs(), &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutGetDevCaps(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
}

// Device 0's name follows the selected output. A capture form reports the capture device, and an
// unresolved port form reports the form itself, because selection does not check that the port
// exists. "SYNTH" is accepted in upper case and reports the synth.
TEST_F(DevicesTest, DeviceZeroIsNamedAfterWhatItIs) {
    ASSERT_TRUE(SelectMidiOutput("capture:" + scratch_.path("log.txt").string()));
    EXPECT_EQ(OutName(0), "Sonavel Capture");
    EXPECT_EQ(SelectedMidiOutput(), "capture:" + scratch_.path("log.txt").string());
    ASSERT_TRUE(SelectMidiOutput("port:No Such Synth"));
    EXPECT_EQ(OutName(0), "port:No Such Synth");
    ASSERT_TRUE(SelectMidiOutput("SYNTH"));
    EXPECT_EQ(OutName(0), "Sonavel Soft Synth");
}

TEST_F(DevicesTest, AShortCapsRecordGetsTheLeadingPart) {
    // The driver asks with the old 50-byte record; nothing past it is written.
    std::vector<unsigned char> buffer(sizeof(MIDIOUTCAPS) + 8, 0xEE);
    // Asks for only 20 bytes. Everything from byte 20 on must still hold the 0xEE fill, so the
    // call writes no further than the size it is given.
    ASSERT_EQ(midiOutGetDevCaps(0, reinterpret_cast<MIDIOUTCAPS*>(buffer.data()), 20),
              MMSYSERR_NOERROR);
    for (std::size_t i = 20; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xEE) << i;
    }
    MIDIOUTCAPS caps;
    std::memcpy(&caps, buffer.data(), sizeof caps);
    // The test expects the first 12 name characters inside those 20 bytes, which puts the name 8
    // bytes into the record.
    EXPECT_EQ(std::string(caps.szPname, 12), "Sonavel Soft");
}

TEST_F(DevicesTest, UnknownFormsAreRefused) {
    // These forms are all refused: the empty form, prefixes with nothing after them, an unknown
    // prefix, a name with extra letters, and a bare "wav".
    for (const char* form : {"", "wav:", "capture:", "port:", "synthx", "file:/tmp/x", "wav"}) {
        EXPECT_FALSE(SelectMidiOutput(form)) << form;
    }
    // Refusals leave the selection untouched, so it stays at the lower-case default "synth".
    EXPECT_EQ(SelectedMidiOutput(), "synth");
}

TEST_F(DevicesTest, TheEnvironmentChoosesTheDefault) {
    const std::string log = scratch_.path("env.txt").string();
    mmtest::ScopedEnv env("SONAVEL_MIDI_OUT", "capture:" + log);
    // The environment variable is read when the multimedia state is reset, so setting it alone
    // would change nothing.
    ResetMultimedia();
    EXPECT_EQ(SelectedMidiOutput(), "capture:" + log);
    EXPECT_EQ(OutName(0), "Sonavel Capture");
}

// A wav destination still reports device 0 as the synth, but it turns the virtual clock on. Only
// UseVirtualClock(false) turns the clock off again; choosing another output does not.
TEST_F(DevicesTest, AWavFileFromTheEnvironmentBringsTheVirtualClock) {
    mmtest::ScopedEnv env("SONAVEL_MIDI_OUT", "wav:" + scratch_.path("env.wav").string());
    ResetMultimedia();
    EXPECT_TRUE(VirtualClockInUse());
    EXPECT_EQ(OutName(0), "Sonavel Soft Synth");
    EXPECT_TRUE(SelectMidiOutput("synth"));
    EXPECT_TRUE(VirtualClockInUse()); // stays until switched off
    UseVirtualClock(false);
    EXPECT_FALSE(VirtualClockInUse());
}

// Inputs are listed the other way round from outputs: the ports come first and the loopback last.
// So the loopback's index equals the port count.
TEST_F(DevicesTest, InputDevicesAreEveryPortThenTheLoopback) {
    const std::vector<std::string> ports = mm::ListInputPorts();
    ASSERT_EQ(midiInGetNumDevs(), ports.size() + 1);
    EXPECT_EQ(LoopbackInputDevice(), ports.size());
    MIDIINCAPS caps;
    ASSERT_EQ(midiInGetDevCaps(LoopbackInputDevice(), &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Sonavel Loopback");
    EXPECT_EQ(midiInGetDevCaps(midiInGetNumDevs(), &caps, sizeof caps), MMSYSERR_BADDEVICEID);
}

TEST_F(DevicesTest, NoMidiHardwareMeansNoPortsAndNoNoise) {
    // With no sequencer device node there can be no ports, so the counts and errors below hold; on
    // machines with one, the test is skipped.
    if (::access("/dev/snd/seq", F_OK) == 0) {
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    }
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(mm::ListOutputPorts().empty());
    EXPECT_TRUE(mm::ListInputPorts().empty());
    EXPECT_EQ(midiOutGetNumDevs(), 1u);
    EXPECT_EQ(midiInGetNumDevs(), 1u);
    ASSERT_TRUE(SelectMidiOutput("port:Roland"));
    HMIDIOUT out = 0;
    // The port form can be selected, but opening device 0 then fails with NODEVICE, while device 1
    // does not exist at all and gets BADDEVICEID.
    EXPECT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MIDIERR_NODEVICE);
    EXPECT_EQ(midiOutOpen(&out, 1, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// ---- The capture log -----------------------------------------------------------------

class CaptureTest : public ::testing::Test {
protected:
    // The virtual clock makes every stamp exact, and capture sends each message to a log file in
    // the scratch directory.
    void SetUp() override {
        UseVirtualClock(true);
        ASSERT_TRUE(SelectMidiOutput("capture:" + log_.string()));
    }
    // Uses EXPECT rather than ASSERT, so a failed open is recorded but the test goes on.
    HMIDIOUT Open(UINT device = 0) {
        HMIDIOUT out = 0;
        EXPECT_EQ(midiOutOpen(&out, device, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        return out;
    }
    std::vector<std::string> Log() {
        // Flushing first means the lines sent on a device that is still open are in the file when
        // it is read.
        FlushMidiOutput();
        return ReadLines(log_);
    }

    Scratch scratch_;
    // log_ is declared after scratch_ so that scratch_ is built before path() is called; swapping
    // the two members would break that.
    mmtest::fs::path log_ = scratch_.path("capture.txt");
};

TEST_F(CaptureTest, EachMessageIsOneLineStampedSinceTheDeviceOpened) {
    // The clock reads 7 at the open. The first send comes 1234 ms later and is stamped 1234.000,
    // and the next comes 1 ms after that and is stamped 1235.000.
    AdvanceVirtualClock(7); // the stamps count from the open, not from the clock's start
    const HMIDIOUT out = Open();
    AdvanceVirtualClock(1234);
    EXPECT_EQ(midiOutShortMsg(out, Msg(0x90, 0x3C, 0x64)), MMSYSERR_NOERROR);
    AdvanceVirtualClock(1);
    EXPECT_EQ(midiOutShortMsg(out, Msg(0xC5, 0x13, 0)), MMSYSERR_NOERROR);
    // The real-time byte goes out in the same millisecond and gets the same stamp; whole
    // milliseconds print with three decimals.
    EXPECT_EQ(midiOutShortMsg(out, Msg(0xF8, 0, 0)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    // The file is read directly with no flush, because the close has already written everything
    // out.
    EXPECT_EQ(ReadLines(log_),
              (std::vector<std::string>{"1234.000 90 3C 64", "1235.000 C5 13", "1235.000 F8"}));
}

TEST_F(CaptureTest, RunningStatusIsVisible) {
    const HMIDIOUT out = Open();
    // Traced through: 0x00403E follows 0x90 and is logged as "3E 40". F8 keeps the running status,
    // so 0x000040 still passes and prints both data bytes, "40 00". C1 makes the next byte, 0x07,
    // a one-byte program change. F2 clears the running status, so the second 0x07 is refused. F0
    // is refused, and so is a data byte of 0x80. Refused messages leave no line.
    const std::vector<std::pair<DWORD, MMRESULT>> sends = {
        {Msg(0x90, 0x3C, 0x64), MMSYSERR_NOERROR}, {0x00403E, MMSYSERR_NOERROR},
        {Msg(0xF8, 0, 0), MMSYSERR_NOERROR},       {0x000040, MMSYSERR_NOERROR},
        {Msg(0xC1, 0x05, 0), MMSYSERR_NOERROR},    {0x000007, MMSYSERR_NOERROR},
        {Msg(0xF2, 0x10, 0x20), MMSYSERR_NOERROR}, {0x000007, MMSYSERR_INVALPARAM},
        {Msg(0xF0, 0, 0), MMSYSERR_INVALPARAM},    {Msg(0x90, 0x80, 0x10), MMSYSERR_INVALPARAM},
    };
    for (const auto& [packed, result] : sends) {
        EXPECT_EQ(midiOutShortMsg(out, packed), result) << std::hex << packed;
    }
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"0.000 90 3C 64", "0.000 3E 40", "0.000 F8", "0.000 40 00",
                                        "0.000 C1 05", "0.000 07", "0.000 F2 10 20"}));
}

// A periodic 10 ms timer sends one note per call from inside its callback, raising the key from 60
// (3C) through 61 and 62.
TEST_F(CaptureTest, TimerCallbacksStampAtTheirExactMillisecond) {
    const HMIDIOUT out = Open();
    struct Ctx {
        HMIDIOUT out;
        BYTE key = 60;
    } ctx{out};
    // The lambda captures nothing, so it converts to the plain function pointer timeSetEvent
    // takes; its context travels through the user value.
    auto tick = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* c = reinterpret_cast<Ctx*>(user);
        midiOutShortMsg(c->out, Msg(0x90, c->key++, 0x40));
    };
    const UINT id = timeSetEvent(10, 0, tick, reinterpret_cast<DWORD_PTR>(&ctx), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    AdvanceVirtualClock(3);
    // The clock moves in two steps, to 3 and then to 35. The due times 10, 20 and 30 are crossed
    // inside the second step, and each note is stamped with its due millisecond, not with 35.
    AdvanceVirtualClock(32); // 35 ms: callbacks at 10, 20 and 30
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
    // After the kill, another 100 ms produce nothing.
    AdvanceVirtualClock(100);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"10.000 90 3C 40", "20.000 90 3D 40", "30.000 90 3E 40"}));
}

// A reset sends one note-off with velocity 0 for each note-on still held. Both note-ons for key 60
// are counted. Key 64 on channel 4 was released by velocity 0, and key 36 on channel 11 by a
// note-off, so only 3C twice and 46 on channel 6 remain.
TEST_F(CaptureTest, ResetReleasesHeldNotesAndSilencesEveryChannel) {
    const HMIDIOUT out = Open();
    midiOutShortMsg(out, Msg(0x90, 60, 100));
    midiOutShortMsg(out, Msg(0x90, 60, 90)); // the same key twice: two releases
    midiOutShortMsg(out, Msg(0x93, 64, 80));
    midiOutShortMsg(out, Msg(0x93, 64, 0)); // released already
    midiOutShortMsg(out, Msg(0x9A, 36, 80));
    midiOutShortMsg(out, Msg(0x8A, 36, 0x40)); // released with a note-off
    midiOutShortMsg(out, Msg(0x95, 70, 1));
    ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
    std::vector<std::string> expected = {
        "0.000 90 3C 64", "0.000 90 3C 5A", "0.000 93 40 50", "0.000 93 40 00", "0.000 9A 24 50",
        "0.000 8A 24 40", "0.000 95 46 01", "0.000 80 3C 00", "0.000 80 3C 00", "0.000 85 46 00"};
    // kHex turns the channel index into the low nibble of the status, so channel 10 gives "BA".
    static const char* kHex = "0123456789ABCDEF";
    for (int channel = 0; channel < 16; ++channel) {
        // For each of the 16 channels the reset sends controller 0x40 (sustain) at 0 and then
        // controller 0x7B (all notes off).
        expected.push_back(std::string("0.000 B") + kHex[channel] + " 40 00");
        expected.push_back(std::string("0.000 B") + kHex[channel] + " 7B 00");
    }
    EXPECT_EQ(Log(), expected);
    // The running status is forgotten, and nothing is held any more.
    EXPECT_EQ(midiOutShortMsg(out, 0x00403C), MMSYSERR_INVALPARAM);
    ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
    // A second reset finds no held notes and adds only the 32 controller lines.
    EXPECT_EQ(Log().size(), expected.size() + 32);
}

TEST_F(CaptureTest, HandlesAreCheckedAndDevicesOpenOnce) {
    const HMIDIOUT out = Open();
    HMIDIOUT second = 0;
    // Each device can be opened only once. A second open gets ALLOCATED, a null handle pointer
    // gets INVALPARAM and an unknown id gets BADDEVICEID.
    EXPECT_EQ(midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiOutOpen(nullptr, 0, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutOpen(&second, 99, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    WORD patches[128] = {};
    // Patch caching is accepted as a no-op on a valid handle, but a null patch array is refused.
    EXPECT_EQ(midiOutCachePatches(out, 0, patches, MIDI_CACHE_BESTFIT), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutCacheDrumPatches(out, 0, patches, MIDI_CACHE_BESTFIT), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutCachePatches(out, 0, nullptr, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    // Once the device is closed, its handle is refused by every call, and handle 0 is never valid.
    EXPECT_EQ(midiOutClose(out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutShortMsg(out, Msg(0x90, 1, 1)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutCachePatches(out, 0, patches, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutShortMsg(0, Msg(0x90, 1, 1)), MMSYSERR_INVALHANDLE);
    const HMIDIOUT again = Open();
    // Reopening may reuse the freed slot but yields a different handle value, so the old one keeps
    // failing.
    EXPECT_NE(again, out); // a stale handle never reaches the new owner of its slot
    EXPECT_EQ(midiOutShortMsg(out, Msg(0x90, 1, 1)), MMSYSERR_INVALHANDLE);
}

TEST_F(CaptureTest, AnUncreatableLogFailsTheOpen) {
    // Selecting the form succeeds. The log file is created only at the open, which fails with
    // MMSYSERR_ERROR because the directory is missing, and leaves the handle at 0.
    ASSERT_TRUE(SelectMidiOutput("capture:" + scratch_.path("no/such/dir/log.txt").string()));
    HMIDIOUT out = 0;
    EXPECT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ERROR);
    EXPECT_EQ(out, 0u);
}

// Four threads send 2000 control changes each, controller 7 on channel t. All 8000 must arrive as
// whole lines; the clock never moves, so every line starts "0.000 B".
TEST_F(CaptureTest, SendersOnSeveralThreadsAllReachTheLog) {
    const HMIDIOUT out = Open();
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([out, t] {
            for (int i = 0; i < kEach; ++i) {
                midiOutShortMsg(out,
                                Msg(static_cast<BYTE>(0xB0 | t), 7, static_cast<BYTE>(i & 0x7F)));
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    ASSERT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    const std::vector<std::string> lines = ReadLines(log_);
    ASSERT_EQ(lines.size(), std::size_t{kThreads * kEach});
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind("0.000 B", 0), 0u) << line;
    }
}

// ---- The mapper --------------------------------------------------------------------

TEST(MapperTable, ParsesRoutesAndKeepsDefaults) {
    mm::MapperTable table;
    // Channel numbers in the file count from 1 and are stored from 0. "2=1, 5" therefore routes
    // channel 2 to device 1, channel 5, which is stored as routes[1] with channel 4. Text after
    // ';' or '#' and surrounding spaces are ignored, and NONE is accepted in capitals.
    ASSERT_EQ(mm::ParseMapperTable("; my setup\n"
                                   "[Channels]\n"
                                   "1 = 0\n"
                                   "  2=1, 5   ; second synth\n"
                                   "# drums stay\n"
                                   "16 = NONE\n"
                                   "3 = 0,16\n",
                                   &table),
              MMSYSERR_NOERROR);
    EXPECT_EQ(table.routes[0].device, 0);
    EXPECT_EQ(table.routes[0].channel, 0);
    EXPECT_EQ(table.routes[1].device, 1);
    EXPECT_EQ(table.routes[1].channel, 4);
    EXPECT_EQ(table.routes[2].channel, 15);
    // Channel 10 is not listed, so it keeps its default: device 0 and its own channel, 9.
    EXPECT_EQ(table.routes[9].device, 0);
    EXPECT_EQ(table.routes[9].channel, 9);
    EXPECT_EQ(table.routes[15].device, mm::kChannelNotPlayed);
}

TEST(MapperTable, RefusesWhatItCannotUnderstand) {
    // Refused in turn: another section, a line with no '=', channel 0 or 17, a name, device -1 or
    // 256, a duplicate in the value, a target channel of 17, a device given as a word, a channel
    // listed twice, an unclosed header, and an empty value.
    const char* bad[] = {
        "[Patches]\n1=0\n", "1 0\n",       "0 = 0\n",    "17 = 0\n",    "x = 0\n",
        "1 = -1\n",         "1 = 256\n",   "1 = 0, 0\n", "1 = 0, 17\n", "1 = dev\n",
        "1 = 0\n1 = 1\n",   "[Channels\n", "1 = \n"};
    for (const char* text : bad) {
        mm::MapperTable table;
        // The preset 42 must survive each refusal, showing that a failed parse leaves the table as
        // it was.
        table.routes[0].device = 42;
        EXPECT_EQ(mm::ParseMapperTable(text, &table), MIDIERR_NOMAP) << text;
        EXPECT_EQ(table.routes[0].device, 42) << "unchanged on failure: " << text;
    }
}

// Inherits the capture setup, so device 0, opened through the mapper, writes to the same log.
class MapperTest : public CaptureTest {};

TEST_F(MapperTest, WithoutAFileEveryChannelPlaysOnDeviceZero) {
    // With no INI file in the scratch directory, the mapper file is looked up under the config
    // path below it.
    EXPECT_EQ(mm::MapperFilePath(), scratch_.path("config/sonavel/mapper.ini").string());
    const HMIDIOUT mapper = Open(MIDI_MAPPER);
    HMIDIOUT direct = 0;
    // The mapper holds device 0 itself, so a direct open gets ALLOCATED until the mapper is
    // closed.
    EXPECT_EQ(midiOutOpen(&direct, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    for (BYTE channel = 0; channel < 16; ++channel) {
        midiOutShortMsg(mapper, Msg(static_cast<BYTE>(0x90 | channel), 60, 1));
    }
    ASSERT_EQ(midiOutClose(mapper), MMSYSERR_NOERROR);
    const std::vector<std::string> lines = ReadLines(log_);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "0.000 90 3C 01");
    // With no table, each channel passes unchanged: 0x90 through 0x9F.
    EXPECT_EQ(lines[15], "0.000 9F 3C 01");
    direct = Open(0); // free again once the mapper closed
    EXPECT_EQ(midiOutClose(direct), MMSYSERR_NOERROR);
}

TEST_F(MapperTest, RoutesEachChannelByItsFileBesideK3Ini) {
    // With K3.INI present, the mapper file beside it is used instead of the config path.
    scratch_.write("K3.INI", "[Sonavel]\n");
    scratch_.write("mapper.ini", "[Channels]\n2 = none\n3 = 0, 5\n");
    EXPECT_EQ(mm::MapperFilePath(), scratch_.path("mapper.ini").string());
    const HMIDIOUT mapper = Open(MIDI_MAPPER);
    midiOutShortMsg(mapper, Msg(0x90, 60, 100)); // channel 1: as it is
    midiOutShortMsg(mapper, 0x00643E);           // running status passes through
    midiOutShortMsg(mapper, Msg(0x91, 61, 100)); // channel 2: not played
    midiOutShortMsg(mapper, Msg(0x92, 62, 100)); // channel 3: on channel 5
    // This message continues channel 3's running status. The channel's status changes on the way
    // out, so the data can only be sent in full, "94 40 64".
    midiOutShortMsg(mapper, 0x006440);           // its running status cannot pass: in full
    midiOutShortMsg(mapper, Msg(0xC2, 7, 0));
    // Only device 0 is in use, so F8 appears once.
    midiOutShortMsg(mapper, Msg(0xF8, 0, 0)); // system messages reach every device used
    ASSERT_EQ(midiOutReset(mapper), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(mapper), MMSYSERR_NOERROR);
    std::vector<std::string> lines = ReadLines(log_);
    ASSERT_GE(lines.size(), 9u);
    // The first nine lines hold the sends and the first three note-offs of the reset. Channel 2's
    // note was never played, so it is never released, and the later reset lines are not compared.
    lines.resize(9);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"0.000 90 3C 64", "0.000 3E 64", "0.000 94 3E 64",
                                        "0.000 94 40 64", "0.000 C4 07", "0.000 F8",
                                        "0.000 80 3C 00", "0.000 80 3E 00", "0.000 84 3E 00"}));
}

TEST_F(MapperTest, FailuresSayWhatIsWrong) {
    struct Case {
        const char* file;
        MMRESULT result;
    };
    // A file without the [Channels] header does not parse, so the open fails with NOMAP. Routing
    // to device 7 fails with NODEVICE, and a correct file opens.
    const Case cases[] = {{"1 = zero\n", MIDIERR_NOMAP},
                          {"[Channels]\n1 = 7\n", MIDIERR_NODEVICE},
                          {"[Channels]\n1 = 0\n", MMSYSERR_NOERROR}};
    // The directory is created first so that each write lands where the mapper looks.
    mmtest::fs::create_directories(scratch_.path("config/sonavel"));
    for (const Case& c : cases) {
        scratch_.write("config/sonavel/mapper.ini", c.file);
        HMIDIOUT mapper = 0;
        EXPECT_EQ(midiOutOpen(&mapper, MIDI_MAPPER, 0, 0, CALLBACK_NULL), c.result) << c.file;
        if (c.result == MMSYSERR_NOERROR) {
            EXPECT_EQ(midiOutClose(mapper), MMSYSERR_NOERROR);
        } else {
            // A failed open leaves the handle at 0.
            EXPECT_EQ(mapper, 0u);
        }
        // A failed open leaves device 0 free.
        const HMIDIOUT direct = Open(0);
        EXPECT_EQ(midiOutClose(direct), MMSYSERR_NOERROR);
    }
}

TEST_F(MapperTest, AMapperOverABusyDeviceIsRefused) {
    const HMIDIOUT direct = Open(0);
    HMIDIOUT mapper = 0;
    // The mapper needs device 0 itself, so it is refused while that device is held directly.
    EXPECT_EQ(midiOutOpen(&mapper, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiOutClose(direct), MMSYSERR_NOERROR);
}

// ---- The loopback input ----------------------------------------------------------------

struct Received {
    // Guards the three vectors, because callbacks may come from several injecting threads at once.
    std::mutex lock;
    std::vector<std::pair<DWORD_PTR, DWORD_PTR>> messages; // param1, param2
    std::vector<std::thread::id> threads;
    std::vector<DWORD_PTR> instances;
};

// The instance value is the address of a Received. Only MIM_DATA is recorded, so any other notice
// the device sends does not count as data.
void CALLBACK_Collect(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
    auto* r = reinterpret_cast<Received*>(instance);
    std::lock_guard lock(r->lock);
    if (msg == MIM_DATA) {
        r->messages.emplace_back(p1, p2);
        r->threads.push_back(std::this_thread::get_id());
        r->instances.push_back(instance);
    }
}

TEST(LoopbackInput, DeliversWhileStartedWithItsTimeStamp) {
    Scratch scratch;
    UseVirtualClock(true);
    Received received;
    HMIDIIN in = 0;
    ASSERT_EQ(midiInOpen(&in, LoopbackInputDevice(), &CALLBACK_Collect,
                         reinterpret_cast<DWORD_PTR>(&received), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // Traced: the device starts at clock 100, and the note 25 ms later is stamped 25. After 1000
    // ms more, F8 and the program change are stamped 1025, and the program change packs to 0x05C3.
    // The restart happens at 1125, so 3 ms later the controller is stamped 3, packed as 0x7F40B0.
    InjectMidiInput(0x90, 60, 100); // not started yet: dropped
    AdvanceVirtualClock(100);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    AdvanceVirtualClock(25);
    InjectMidiInput(0x90, 60, 100);
    AdvanceVirtualClock(1000);
    InjectMidiInput(0xF8, 0, 0);
    InjectMidiInput(0xC3, 5, 0);
    ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
    InjectMidiInput(0x80, 60, 0);                 // stopped: dropped
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR); // the stamps count from the new start
    AdvanceVirtualClock(3);
    InjectMidiInput(0xB0, 64, 127);
    // A reset stops input as well, so the next injection is dropped.
    ASSERT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    InjectMidiInput(0xB0, 64, 0); // reset stops it
    ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    InjectMidiInput(0xB0, 64, 0); // closed: nobody to deliver to
    EXPECT_EQ(received.messages, (std::vector<std::pair<DWORD_PTR, DWORD_PTR>>{
                                     {0x643C90, 25}, {0xF8, 1025}, {0x05C3, 1025}, {0x7F40B0, 3}}));
    // Delivery is synchronous, on the thread that called InjectMidiInput.
    for (std::thread::id id : received.threads) {
        EXPECT_EQ(id, std::this_thread::get_id()); // on the injecting thread
    }
    for (DWORD_PTR instance : received.instances) {
        EXPECT_EQ(instance, reinterpret_cast<DWORD_PTR>(&received));
    }
}

TEST(LoopbackInput, OpenChecksItsArguments) {
    Scratch scratch;
    HMIDIIN in = 0;
    // A null callback with CALLBACK_FUNCTION gets INVALPARAM, the unknown flag 0x10000 gets
    // INVALFLAG, and the id equal to the count gets BADDEVICEID.
    EXPECT_EQ(midiInOpen(&in, LoopbackInputDevice(), nullptr, 0, CALLBACK_FUNCTION),
              MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiInOpen(&in, LoopbackInputDevice(), &CALLBACK_Collect, 0, 0x10000),
              MMSYSERR_INVALFLAG);
    EXPECT_EQ(midiInOpen(&in, midiInGetNumDevs(), &CALLBACK_Collect, 0, CALLBACK_FUNCTION),
              MMSYSERR_BADDEVICEID);
    // CALLBACK_NULL needs no callback. The device still opens only once, and injecting while it is
    // started does nothing.
    ASSERT_EQ(midiInOpen(&in, LoopbackInputDevice(), nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    HMIDIIN second = 0;
    EXPECT_EQ(midiInOpen(&second, LoopbackInputDevice(), nullptr, 0, CALLBACK_NULL),
              MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    InjectMidiInput(0x90, 1, 1); // no callback to call: nothing happens
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInStart(in), MMSYSERR_INVALHANDLE);
}

// Three threads inject F8 without pause while the device is closed. Once midiInClose returns, no
// further message may be recorded, so the close must not return while a delivery is still running.
TEST(LoopbackInput, InjectionFromManyThreadsWhileClosing) {
    Scratch scratch;
    Received received;
    HMIDIIN in = 0;
    ASSERT_EQ(midiInOpen(&in, LoopbackInputDevice(), &CALLBACK_Collect,
                         reinterpret_cast<DWORD_PTR>(&received), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    std::atomic<bool> go{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            while (go.load()) {
                InjectMidiInput(0xF8, 0, 0);
            }
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits up to 20 s for more than 100 deliveries, reading the count under the lock that the
    // callback also takes.
    while (std::chrono::steady_clock::now() < deadline) {
        std::lock_guard lock(received.lock);
        if (received.messages.size() > 100) {
            break;
        }
    }
    ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    std::size_t atClose = 0;
    {
        std::lock_guard lock(received.lock);
        atClose = received.messages.size();
    }
    // The injectors keep running for 5 ms after the close, so a late delivery would show in the
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    go.store(false);
    for (std::thread& th : threads) {
        th.join();
    }
    std::lock_guard lock(received.lock);
    EXPECT_EQ(received.messages.size(), atClose); // none after midiInClose returned
}

// ---- Timers on the virtual clock ------------------------------------------------------

struct Fired {
    // No lock is needed, since virtual timers are checked right after AdvanceVirtualClock returns,
    // with no wait.
    std::vector<std::pair<UINT, DWORD>> calls; // which timer, at what time
};

void RecordCall(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    // On the virtual clock, timeGetTime inside a callback reads the timer's due millisecond.
    reinterpret_cast<Fired*>(user)->calls.emplace_back(id, timeGetTime());
}

TEST(VirtualTimers, FireAtTheirExactMillisecondsInOrder) {
    Scratch scratch;
    UseVirtualClock(true);
    ASSERT_TRUE(VirtualClockInUse());
    // The virtual clock starts at 0 here.
    EXPECT_EQ(timeGetTime(), 0u);
    Fired fired;
    const auto user = reinterpret_cast<DWORD_PTR>(&fired);
    const UINT periodic = timeSetEvent(10, 0, &RecordCall, user, TIME_PERIODIC);
    const UINT oneShot = timeSetEvent(25, 0, &RecordCall, user, TIME_ONESHOT);
    const UINT sameTime = timeSetEvent(30, 0, &RecordCall, user, TIME_ONESHOT);
    ASSERT_NE(periodic, 0u);
    // Ids rise in the order timers are set. The periodic timer is set before sameTime, so at 30 ms
    // it fires first.
    ASSERT_LT(periodic, sameTime);
    AdvanceVirtualClock(9);
    EXPECT_TRUE(fired.calls.empty());
    // The clock moves from 9 to 50. The periodic timer fires at 10 through 50, including the
    // target millisecond itself, and the one-shots fire at 25 and 30.
    AdvanceVirtualClock(41);
    EXPECT_EQ(timeGetTime(), 50u);
    EXPECT_EQ(fired.calls, (std::vector<std::pair<UINT, DWORD>>{{periodic, 10},
                                                                {periodic, 20},
                                                                {oneShot, 25},
                                                                {periodic, 30},
                                                                {sameTime, 30},
                                                                {periodic, 40},
                                                                {periodic, 50}}));
    // A one-shot that has fired is gone, and so is a periodic timer once killed; killing either
    // gives INVALPARAM.
    EXPECT_EQ(timeKillEvent(oneShot), MMSYSERR_INVALPARAM); // spent
    EXPECT_EQ(timeKillEvent(periodic), MMSYSERR_NOERROR);
    EXPECT_EQ(timeKillEvent(periodic), MMSYSERR_INVALPARAM);
    AdvanceVirtualClock(100);
    EXPECT_EQ(fired.calls.size(), 7u);
}

// A period of 7 gives calls at 7, 14 and 21. AdvanceVirtualClock is a no-op inside a callback, so
// the clock does not jump. The third call kills its own timer and sets a 5 ms one-shot, which
// becomes due at 26 within the same outer advance; adding 1,000,000 marks that call as 1,000,026.
TEST(VirtualTimers, ACallbackCanKillItselfAndSetAnother) {
    Scratch scratch;
    UseVirtualClock(true);
    struct Ctx {
        std::vector<DWORD> times;
        UINT self = 0;
        UINT chained = 0;
        MMRESULT killResult = 99;
    } ctx;
    auto callback = [](UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* c = reinterpret_cast<Ctx*>(user);
        c->times.push_back(timeGetTime());
        AdvanceVirtualClock(1000); // ignored inside a callback
        if (id == c->self && c->times.size() == 3) {
            c->killResult = timeKillEvent(id);
            c->chained = timeSetEvent(
                5, 0,
                +[](UINT, UINT, DWORD_PTR u, DWORD_PTR, DWORD_PTR) {
                    reinterpret_cast<Ctx*>(u)->times.push_back(timeGetTime() + 1'000'000);
                },
                user, TIME_ONESHOT);
        }
    };
    ctx.self = timeSetEvent(7, 0, callback, reinterpret_cast<DWORD_PTR>(&ctx), TIME_PERIODIC);
    ASSERT_NE(ctx.self, 0u);
    AdvanceVirtualClock(100);
    EXPECT_EQ(ctx.killResult, MMSYSERR_NOERROR);
    ASSERT_NE(ctx.chained, 0u);
    EXPECT_EQ(ctx.times, (std::vector<DWORD>{7, 14, 21, 1'000'026}));
    EXPECT_EQ(timeKillEvent(ctx.self), MMSYSERR_INVALPARAM);
    // The nested advances were ignored, so the clock reads exactly 100.
    EXPECT_EQ(timeGetTime(), 100u);
}

TEST(VirtualTimers, RefusedArgumentsAndClockSwitching) {
    Scratch scratch;
    Fired fired;
    // A zero delay or a null callback is refused with id 0, and timer 0 cannot be killed.
    EXPECT_EQ(timeSetEvent(0, 0, &RecordCall, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(5, 0, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeBeginPeriod(10), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(10), TIMERR_NOERROR);
    // A period of 0 cannot be requested.
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    UseVirtualClock(true);
    const UINT id =
        timeSetEvent(5, 0, &RecordCall, reinterpret_cast<DWORD_PTR>(&fired), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // Switching the clock off drops every timer. Switching it back on and advancing fires nothing,
    // and the old id is no longer valid.
    UseVirtualClock(false); // switching kills the timers
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
    UseVirtualClock(true);
    AdvanceVirtualClock(50);
    EXPECT_TRUE(fired.calls.empty());
}

TEST(VirtualTimers, AllSlotsCanBeUsedAndFreed) {
    Scratch scratch;
    UseVirtualClock(true);
    Fired fired;
    std::vector<UINT> ids;
    // Sets one-shots until the table refuses one with 0; the cap of 1000 keeps the loop from
    // running forever if no limit applies.
    for (UINT id; (id = timeSetEvent(1, 0, &RecordCall, reinterpret_cast<DWORD_PTR>(&fired),
                                     TIME_ONESHOT)) != 0;) {
        ids.push_back(id);
        ASSERT_LT(ids.size(), 1000u);
    }
    EXPECT_GE(ids.size(), 16u); // at least as many as the old system offered
    // One millisecond fires every one-shot and frees its slot, so a new timer with flags 0, which
    // equals TIME_ONESHOT, is accepted again.
    AdvanceVirtualClock(1);
    EXPECT_EQ(fired.calls.size(), ids.size());
    EXPECT_NE(timeSetEvent(1, 0, &RecordCall, reinterpret_cast<DWORD_PTR>(&fired), 0), 0u);
}

// ---- Timers on the real-time thread (no timing asserted: that is the benchmark's) -----

struct RealCtx {
    // The lock guards calls, id, killedInside, killResult and thread, and changed wakes WaitFor.
    // The two atomics are read outside the lock.
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    UINT id = 0;
    bool killedInside = false;
    MMRESULT killResult = 99;
    std::atomic<bool> killReturned{false};
    std::atomic<bool> calledAfterKill{false};
    std::thread::id thread;
};

// Waits up to 20 s for pred, re-checking it on each notify, and returns false on timeout so an
// ASSERT fails instead of hanging.
template <typename Pred>
bool WaitFor(RealCtx& ctx, Pred pred) {
    std::unique_lock lock(ctx.lock);
    return ctx.changed.wait_for(lock, std::chrono::seconds(20), pred);
}

TEST(RealTimers, PeriodicRunsOnItsOwnThreadUntilKilled) {
    Scratch scratch;
    RealCtx ctx;
    auto callback = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* c = reinterpret_cast<RealCtx*>(user);
        // Any call that begins after timeKillEvent has returned sets calledAfterKill.
        if (c->killReturned.load()) {
            c->calledAfterKill.store(true);
        }
        std::lock_guard lock(c->lock);
        ++c->calls;
        c->thread = std::this_thread::get_id();
        c->changed.notify_all();
    };
    const DWORD before = timeGetTime();
    ctx.id = timeSetEvent(1, 0, callback, reinterpret_cast<DWORD_PTR>(&ctx), TIME_PERIODIC);
    ASSERT_NE(ctx.id, 0u);
    // At least five calls of the 1 ms timer show that it repeats.
    ASSERT_TRUE(WaitFor(ctx, [&] { return ctx.calls >= 5; }));
    EXPECT_EQ(timeKillEvent(ctx.id), MMSYSERR_NOERROR);
    ctx.killReturned.store(true);
    // Gives a periodic timer 20 ms to misfire after being killed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ctx.calledAfterKill.load());
    // Real timers run on a thread other than the one that set them.
    EXPECT_NE(ctx.thread, std::this_thread::get_id());
    EXPECT_GE(timeGetTime(), before);
}

// A callback kills its own timer from within the call. The kill must return NOERROR without
// waiting on itself, and no second call may follow.
TEST(RealTimers, ACallbackKillsItselfWithoutDeadlock) {
    Scratch scratch;
    RealCtx ctx;
    auto callback = [](UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* c = reinterpret_cast<RealCtx*>(user);
        const MMRESULT r = timeKillEvent(id);
        std::lock_guard lock(c->lock);
        ++c->calls;
        c->killResult = r;
        c->killedInside = true;
        c->changed.notify_all();
    };
    ctx.id = timeSetEvent(1, 0, callback, reinterpret_cast<DWORD_PTR>(&ctx), TIME_PERIODIC);
    ASSERT_NE(ctx.id, 0u);
    ASSERT_TRUE(WaitFor(ctx, [&] { return ctx.killedInside; }));
    // If the self-kill had not taken effect, ten more milliseconds of a 1 ms timer would raise
    // calls above 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(ctx.lock);
    EXPECT_EQ(ctx.killResult, MMSYSERR_NOERROR);
    EXPECT_EQ(ctx.calls, 1);
    EXPECT_EQ(timeKillEvent(ctx.id), MMSYSERR_INVALPARAM);
}

// The 2 ms one-shot stays inside its callback until it is released. The kill is issued from
// another thread while the callback runs and must not return before the callback has finished.
TEST(RealTimers, KillWaitsForARunningCallback) {
    Scratch scratch;
    struct Ctx {
        std::atomic<bool> inside{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
    } ctx;
    auto callback = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* c = reinterpret_cast<Ctx*>(user);
        // Lets any later call return at once, so only the first call blocks.
        if (c->finished.load()) {
            return;
        }
        c->inside.store(true);
        while (!c->release.load()) {
            // Sleeps rather than spins: the timer thread may run at real-time
            // priority and would starve the test on a one-core machine.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        c->finished.store(true);
    };
    const UINT id = timeSetEvent(2, 0, callback, reinterpret_cast<DWORD_PTR>(&ctx), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    // Waits until the callback is running, so the kill below overlaps it.
    while (!ctx.inside.load()) {
        std::this_thread::yield();
    }
    bool finishedWhenKillReturned = false;
    std::thread killer([&] {
        timeKillEvent(id);
        finishedWhenKillReturned = ctx.finished.load();
    });
    // Gives the killer 5 ms to block on the running callback before the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ctx.release.store(true);
    killer.join();
    EXPECT_TRUE(finishedWhenKillReturned);
}

} // namespace

// The emulated port bus: the interval timer's channel 2, the speaker gate and
// the square wave they make, measured in rendered audio.

#include "platform/audio.h"
#include "platform/midi_test_support.h"
#include "platform/mmsystem.h"
#include "platform/pc.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <thread>

using namespace platform;
using mmtest::FrequencyFromCrossings;
using mmtest::Scratch;

namespace {

// The sample rate as a double, the form FrequencyFromCrossings takes.
constexpr double kRate = audio::kSampleRate;

// Programs channel 2 the way the drivers do: mode 0xB6, divisor low then high
// byte, then the gate and data bits.
void StartTone(WORD divisor) {
    outp(kPitModePort, 0xB6);
    outp(kPitChannel2Port, static_cast<BYTE>(divisor & 0xFF));
    outp(kPitChannel2Port, static_cast<BYTE>(divisor >> 8));
    // A read-modify-write that sets only bits 0 and 1 of the control port, so its other bits keep
    // whatever was last written. Both bits must be set for the speaker to sound, as
    // SilentUnlessBothLowBitsAreSet checks.
    outp(kSystemControlPort, static_cast<BYTE>(inp(kSystemControlPort) | 0x03));
}

// Clears the two low control bits first, so the speaker is already off when channel 2 is reloaded
// with divisor 0x0533 (low byte 0x33, then high byte 0x05).
void Silence() {
    outp(kSystemControlPort, static_cast<BYTE>(inp(kSystemControlPort) & ~0x03));
    outp(kPitModePort, 0xB6);
    outp(kPitChannel2Port, 0x33);
    outp(kPitChannel2Port, 0x05);
}

// Resets the port bus before and after each test, so a divisor, control bits or device left by one
// test never reaches the next. scratch_ supplies file paths for the WAV test.
class PcTest : public ::testing::Test {
protected:
    void SetUp() override { ResetPortBus(); }
    void TearDown() override { ResetPortBus(); }
    Scratch scratch_;
};

struct ToneCase {
    WORD divisor;
    double hz; // 1193182 / divisor
};

class SpeakerToneTest : public PcTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(SpeakerToneTest, SquareWaveAtTheTimersFrequency) {
    const ToneCase c = GetParam();
    StartTone(c.divisor);
    EXPECT_EQ(Speaker().divisor(), c.divisor);
    EXPECT_TRUE(Speaker().sounding());
    EXPECT_NEAR(Speaker().frequencyHz(), c.hz, 0.01);
    // Renders one second (kSampleRate frames) offline and measures the pitch from zero crossings
    // within 1%. For example, divisor 568 gives 1193182 / 568 ≈ 2100.67 Hz.
    PcSpeaker sound(Speaker());
    audio::Mixer mixer;
    mixer.add(&sound);
    const std::vector<float> out = mixer.renderOffline(audio::kSampleRate);
    const double measured = FrequencyFromCrossings(out, 0, audio::kSampleRate, kRate);
    EXPECT_NEAR(measured, c.hz, c.hz * 0.01);
    EXPECT_GT(mmtest::Rms(out, 0, audio::kSampleRate), 0.2); // a full-swing square wave
}

INSTANTIATE_TEST_SUITE_P(Clicks, SpeakerToneTest,
                         ::testing::Values(ToneCase{568, 2100.67}, // accented click
                                           ToneCase{758, 1574.11}, // plain click
                                           ToneCase{4560, 261.66}, // middle C
                                           ToneCase{2712, 439.96}));

TEST_F(PcTest, SilentUnlessBothLowBitsAreSet) {
    PcSpeaker sound(Speaker());
    audio::Mixer mixer;
    mixer.add(&sound);
    StartTone(568);
    // Each control value lacks bit 0 or bit 1; 0xFC sets every other bit. FirstSound returning the
    // full 4410-frame count means no frame of the block sounded.
    for (BYTE bits : {0x00, 0x01, 0x02, 0xFC}) {
        outp(kSystemControlPort, bits);
        EXPECT_FALSE(Speaker().sounding()) << int(bits);
        const std::vector<float> out = mixer.renderOffline(4410);
        EXPECT_EQ(mmtest::FirstSound(out), 4410u) << int(bits);
    }
    outp(kSystemControlPort, 0xF3);
    EXPECT_TRUE(Speaker().sounding());
    EXPECT_EQ(inp(kSystemControlPort), 0xF3);
    Silence();
    EXPECT_FALSE(Speaker().sounding());
    EXPECT_EQ(Speaker().divisor(), 0x0533u);
    // Silence clears only the two low bits of what was written: 0xF3 & ~0x03 = 0xF0.
    EXPECT_EQ(inp(kSystemControlPort), 0xF0);
    EXPECT_EQ(mmtest::FirstSound(mixer.renderOffline(4410)), 4410u);
}

TEST_F(PcTest, TheDivisorChangesOnlyWithItsLastByte) {
    StartTone(758);
    outp(kPitModePort, 0xB6);
    // In low-then-high mode 0xB6, the divisor is taken only when the high byte arrives.
    outp(kPitChannel2Port, 0x38); // low byte of 568 alone: still 758
    EXPECT_EQ(Speaker().divisor(), 758u);
    outp(kPitChannel2Port, 0x02);
    EXPECT_EQ(Speaker().divisor(), 568u);
    // Read back in the same low-then-high order.
    EXPECT_EQ(inp(kPitChannel2Port), 0x38);
    EXPECT_EQ(inp(kPitChannel2Port), 0x02);
    // Low byte only (0x96) and high byte only (0xA6); 0 counts as 65536.
    outp(kPitModePort, 0x96);
    outp(kPitChannel2Port, 0x80);
    EXPECT_EQ(Speaker().divisor(), 0x80u);
    outp(kPitModePort, 0xA6);
    outp(kPitChannel2Port, 0x12);
    // A high-byte-only write puts 0x12 in the upper byte: 0x12 << 8 = 0x1200.
    EXPECT_EQ(Speaker().divisor(), 0x1200u);
    outp(kPitModePort, 0xB6);
    outp(kPitChannel2Port, 0);
    outp(kPitChannel2Port, 0);
    EXPECT_EQ(Speaker().divisor(), 65536u);
    // Other channels' mode bytes and the latch command leave channel 2 alone.
    outp(kPitModePort, 0x36);
    outp(kPitModePort, 0x80);
    outp(kPitChannel0Port, 0x12);
    outp(kPitChannel2Port, 0x38);
    outp(kPitChannel2Port, 0x02);
    // The low-then-high pair still lands as 568, so neither mode byte disturbed channel 2's byte
    // order.
    EXPECT_EQ(Speaker().divisor(), 568u);
}

TEST_F(PcTest, OtherChipsAttachToTheirPorts) {
    // A test device that stores each write by its offset from 0x330 and reads back the stored
    // value plus one. A read of 0x91 therefore proves the device answered, not the bus.
    class Latch final : public PortDevice {
    public:
        void write(WORD port, BYTE value) override { last[port - 0x330] = value; }
        BYTE read(WORD port) override { return static_cast<BYTE>(last[port - 0x330] + 1); }
        BYTE last[2] = {};
    } chip;
    EXPECT_EQ(inp(0x331), 0xFF); // nobody there
    outp(0x331, 0x3F);           // ignored
    ASSERT_TRUE(AttachPortDevice(0x330, 0x331, &chip));
    outp(0x331, 0x3F);
    outp(0x330, 0x90);
    EXPECT_EQ(chip.last[1], 0x3F);
    EXPECT_EQ(inp(0x330), 0x91);
    EXPECT_EQ(inp(0x332), 0xFF);
    // A range whose first port lies above its last is refused.
    EXPECT_FALSE(AttachPortDevice(0x10, 0x0F, &chip));
    DetachPortDevice(&chip);
    EXPECT_EQ(inp(0x330), 0xFF);
}

TEST_F(PcTest, ATimerThreadProgramsWhileTheAudioRenders) {
    // The drivers click from their timer callback while the sound card's thread
    // renders: both sides only touch atomics.
    PcSpeaker sound(Speaker());
    audio::Mixer mixer;
    mixer.add(&sound);
    struct Ctx {
        std::atomic<int> calls{0};
    } ctx;
    // The timer runs every millisecond. Even-numbered calls start a tone, alternating 568 and 758;
    // odd-numbered calls silence it.
    auto click = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* c = reinterpret_cast<Ctx*>(user);
        const int n = c->calls.fetch_add(1);
        if (n % 2 == 0) {
            StartTone(n % 4 == 0 ? 568 : 758);
        } else {
            Silence();
        }
    };
    const UINT id = timeSetEvent(1, 0, click, reinterpret_cast<DWORD_PTR>(&ctx), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    std::vector<float> block(256 * 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Renders 256-frame stereo blocks until the callback has run 40 times. The 20-second deadline
    // keeps a stalled timer from hanging the test.
    while (ctx.calls.load() < 40 && std::chrono::steady_clock::now() < deadline) {
        mixer.render(block.data(), 256, audio::RenderTiming{}, false);
    }
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
    EXPECT_GE(ctx.calls.load(), 40);
}

TEST_F(PcTest, AClickLandsInTheWavFileAtItsMillisecond) {
    const auto path = scratch_.path("click.wav");
    ASSERT_TRUE(SelectMidiOutput("wav:" + path.string()));
    ASSERT_TRUE(ConnectPcSpeaker());
    ASSERT_TRUE(ConnectPcSpeaker()); // once is enough
    AdvanceVirtualClock(10);
    StartTone(568); // the accented click, 20 ms long
    AdvanceVirtualClock(20);
    Silence();
    AdvanceVirtualClock(10);
    DisconnectPcSpeaker();

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // The file holds interleaved stereo, two floats per frame.
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    // The clock advanced 10 + 20 + 10 = 40 ms in total. The tone starts at the 10 ms frame and
    // stops at the 30 ms frame.
    ASSERT_EQ(static_cast<std::uint64_t>(info.frames), audio::FramesAtMs(40));
    const std::size_t on = audio::FramesAtMs(10);
    const std::size_t off = audio::FramesAtMs(30);
    EXPECT_EQ(mmtest::FirstSound(frames), on);
    EXPECT_EQ(mmtest::FirstSound(frames, off), frames.size() / 2); // silent after
    // The 21 Hz tolerance is about 1% of the 2100.67 Hz click.
    EXPECT_NEAR(FrequencyFromCrossings(frames, on, off, kRate), 2100.67, 21.0);
}

TEST_F(PcTest, TheSpeakerReconnectsAfterAReset) {
    UseVirtualClock(true);
    ASSERT_TRUE(ConnectPcSpeaker());
    EXPECT_EQ(audio::OutputDescription(), "in step (discarded)");
    ResetMultimedia();
    EXPECT_EQ(audio::OutputDescription(), "off");
    UseVirtualClock(true);
    ASSERT_TRUE(ConnectPcSpeaker());
    EXPECT_EQ(audio::OutputDescription(), "in step (discarded)");
    DisconnectPcSpeaker();
    EXPECT_EQ(audio::OutputDescription(), "off");
}

} // namespace

// Real-time figures of the multimedia layer, printed as plain text:
//  - a 2 ms periodic timer (the multimedia driver's tick source) for a few
//    seconds: how late each callback comes against its ideal time, and the
//    drift of the last one;
//  - the cost of midiOutShortMsg into the capture device;
//  - how many times faster than real time the soft synth renders a chord.
// Usage: timer_bench [seconds]   (default 3)

#include "platform/audio.h"
#include "platform/midi_softsynth.h"
#include "platform/midi_soundfont.h"
#include "platform/mmsystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

struct TimerRun {
    std::vector<Clock::time_point> calls; // reserved up front: the callback never allocates
    std::atomic<std::size_t> count{0};
};

void OnTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* run = reinterpret_cast<TimerRun*>(user);
    const std::size_t n = run->count.load(std::memory_order_relaxed);
    if (n < run->calls.size()) {
        run->calls[n] = Clock::now();
        run->count.store(n + 1, std::memory_order_release);
    }
}

void TimerJitter(double seconds) {
    constexpr UINT kPeriodMs = 2;
    TimerRun run;
    run.calls.resize(static_cast<std::size_t>(seconds * 1000 / kPeriodMs));
    const Clock::time_point start = Clock::now();
    const UINT id =
        timeSetEvent(kPeriodMs, 0, &OnTick, reinterpret_cast<DWORD_PTR>(&run), TIME_PERIODIC);
    if (id == 0) {
        std::printf("timer refused\n");
        return;
    }
    while (run.count.load(std::memory_order_acquire) < run.calls.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    timeKillEvent(id);
    std::vector<double> lateUs;
    for (std::size_t i = 0; i < run.calls.size(); ++i) {
        const auto ideal = start + std::chrono::milliseconds(kPeriodMs * (i + 1));
        lateUs.push_back(std::chrono::duration<double, std::micro>(run.calls[i] - ideal).count());
    }
    std::vector<double> sorted = lateUs;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : sorted) {
        sum += v;
    }
    auto pct = [&](double p) { return sorted[static_cast<std::size_t>(p * (sorted.size() - 1))]; };
    std::printf("timer %u ms periodic, %zu callbacks: lateness us mean %.1f median %.1f p99 %.1f "
                "max %.1f; last callback %.1f us from its ideal time\n",
                kPeriodMs, sorted.size(), sum / double(sorted.size()), pct(0.5), pct(0.99),
                sorted.back(), lateUs.back());
}

void CaptureSendCost() {
    const auto path = std::filesystem::temp_directory_path() / "sonavel-bench-capture.txt";
    SelectMidiOutput("capture:" + path.string());
    HMIDIOUT out = 0;
    if (midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        std::printf("capture device refused\n");
        return;
    }
    constexpr int kMessages = 4000; // within the capture queue, so nothing is lost
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
        midiOutShortMsg(out, 0x400090u | (static_cast<DWORD>(i & 0x7F) << 8));
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    midiOutClose(out);
    std::filesystem::remove(path);
    std::printf("midiOutShortMsg into the capture device: %.0f ns per message\n", ns / kMessages);
}

void SynthSpeed() {
    std::string error;
    auto synth = mm::SoftSynth::Create(mm::DefaultSoundFont(), &error);
    if (!synth) {
        std::printf("soft synth unavailable: %s\n", error.c_str());
        return;
    }
    audio::Mixer mixer;
    mixer.add(synth.get());
    for (std::uint8_t key : {48, 52, 55, 60, 64, 67, 72, 76}) {
        mm::MidiBytes on;
        on.byte[0] = 0x90;
        on.byte[1] = key;
        on.byte[2] = 100;
        on.length = 3;
        synth->post(on, 0);
    }
    constexpr std::size_t kSeconds = 10;
    std::vector<float> block(audio::kMaxBlock * 2);
    const Clock::time_point t0 = Clock::now();
    for (std::size_t done = 0; done < kSeconds * audio::kSampleRate; done += audio::kMaxBlock) {
        mixer.render(block.data(), audio::kMaxBlock, audio::RenderTiming{});
    }
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("soft synth, 8-note chord: %.0f times faster than real time\n", kSeconds / took);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    TimerJitter(seconds > 0 ? seconds : 3.0);
    CaptureSendCost();
    SynthSpeed();
    ResetMultimedia();
    return 0;
}

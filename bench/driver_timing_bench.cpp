// K3_MULTI on the real-time clock: 10,000 events at tempo 255 played into the
// capture device, fed the way the programs feed it (rights, queue filled, start,
// 100 ms top-ups, done, stop, release).
//
// Figures:
//  - lateness of each send against the millisecond its tick fell due (the tick
//    steps run from a 2 ms timer, so up to about 2 ms is the design, not a fault):
//    median, 99th percentile, maximum;
//  - the timer thread's processor time over the run, in total and per tick.
//
// How lateness is measured: the capture log stamps each message on the clock
// behind timeGetTime, from the moment the device opened. A marker sent right
// after a millisecond boundary gives the offset between the two; the start is
// issued right after another boundary, so the driver's start millisecond is
// known; tick k then falls due at start + ceil(k x 235 / 120) ms (235 ms per
// beat at tempo 255).
//
// Run: build with the "bench" preset, then build-bench/bench/driver_timing_bench.

#include "drivers/contract/driver_table.h"
#include "platform/messages.h"
#include "platform/mmsystem.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using drivers::DWORD;
using drivers::PlayEvent;
using drivers::StatusPair;

constexpr int kEvents = 10000;
constexpr drivers::BYTE kTempo = 255;

struct Line {
    double ms = 0;
    std::vector<unsigned> bytes;
};

std::vector<Line> ReadCapture(const fs::path& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') {
            continue;
        }
        std::istringstream fields(text);
        Line line;
        fields >> line.ms;
        std::string hex;
        while (fields >> hex) {
            line.bytes.push_back(static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::set<long> ThreadIds() {
    std::set<long> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ids.insert(std::strtol(entry->d_name, nullptr, 10));
            }
        }
        ::closedir(dir);
    }
    return ids;
}

// Nanoseconds the thread has run on a processor (first field of schedstat).
double ThreadCpuNs(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

DWORD NextMillisecond() {
    const DWORD now = platform::timeGetTime();
    DWORD next = now;
    while (next == now) {
        next = platform::timeGetTime();
    }
    return next;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * double(v.size()))) - 1;
    return v[std::min(index, v.size() - 1)];
}

// The music: four messages per tick on four channels with notes starting and
// ending, every tick one after the other.
std::vector<DWORD> Events(std::vector<DWORD>& ticks) {
    std::vector<DWORD> events;
    DWORD tick = 1;
    for (int i = 0; i < kEvents; ++i) {
        const auto delta = static_cast<drivers::BYTE>(i % 4 == 0 && i > 0 ? 1 : 0);
        tick += delta;
        const auto channel = static_cast<drivers::BYTE>(i % 4);
        const auto key = static_cast<drivers::BYTE>(36 + (i / 4) % 48);
        const auto velocity = static_cast<drivers::BYTE>((i / 4) % 2 == 0 ? 90 : 0);
        events.push_back(
            PlayEvent{static_cast<drivers::BYTE>(0x90 | channel), delta, key, velocity}.Pack());
        ticks.push_back(tick);
    }
    events.push_back(PlayEvent{drivers::kStatusEnd, 0, 0, 0}.Pack());
    return events;
}

struct Figures {
    double medianMs = 0, p99Ms = 0, maxMs = 0, minMs = 0;
    double timerCpuMs = 0, runMs = 0;
    std::size_t sends = 0;
    DWORD ticks = 0;
};

bool RunOnce(Figures& f, std::string& error) {
    const fs::path dir =
        fs::temp_directory_path() / ("sonavel-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "K3.INI") << "[Sonavel]\nMIDIDLL=K3_MULTI.DLL\n";
    ::setenv("SONAVEL_INI", (dir / "K3.INI").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("SONAVEL_DRIVER_DIR", SONAVEL_DRIVER_BUILD_DIR, 0);
    const fs::path capture = dir / "capture.log";
    platform::UseVirtualClock(false);
    platform::SelectMidiOutput("capture:" + capture.string());

    const platform::HWND window =
        platform::CreateWindowHandle(platform::WindowInfo{0, "DriverBench", "bench", {}});
    drivers::DriverTable d;
    if (const auto failed = d.Bind(); failed != 0) {
        error = "cannot bind the driver: " + d.loadError();
        return false;
    }
    if (!StatusPair::Unpack(d.MPU_GET_RIGHTS(window)).success) {
        error = "rights refused";
        return false;
    }
    // The clocks' offset: a marker right after a millisecond boundary.
    const DWORD markMs = NextMillisecond();
    d.MPU_SEND_3_BYTES(window, 0xFE, 0, 0);

    std::vector<DWORD> ticks;
    const std::vector<DWORD> events = Events(ticks);
    std::size_t put = 0;
    auto topUp = [&] {
        while (put < events.size() && d.MPU_PLAY_BUFFER_FULL() == 0 &&
               d.MPU_PUT_EVENT(window, events[put], 0) != 0) {
            ++put;
        }
    };
    topUp();
    d.MPU_PUT_CONDUCT(window, 0, drivers::kConductEnd);
    const std::set<long> before = ThreadIds();
    const DWORD startMs = NextMillisecond();
    d.MPU_START_SEQUENCER(window, 0, 0, drivers::CLOCK_INTERNAL, 0, 4, 24, kTempo, 0, 0, 0, 0, 0);
    const DWORD startedMs = platform::timeGetTime();
    std::vector<long> timerThreads;
    for (long tid : ThreadIds()) {
        if (before.count(tid) == 0) {
            timerThreads.push_back(tid); // started by the first timer
        }
    }
    double cpuBefore = 0;
    for (long tid : timerThreads) {
        cpuBefore += ThreadCpuNs(tid);
    }
    const auto t0 = std::chrono::steady_clock::now();
    while (d.MPU_DONE_PLAYING(window) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        topUp();
    }
    f.runMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    double cpuAfter = 0;
    for (long tid : timerThreads) {
        cpuAfter += ThreadCpuNs(tid);
    }
    f.timerCpuMs = (cpuAfter - cpuBefore) / 1e6;
    f.ticks = d.MPU_STOP_SEQUENCER(window);
    d.MPU_RELEASE_RIGHTS(window);
    d.Unbind();
    platform::DestroyWindowHandle(window);
    platform::ResetMultimedia();

    if (timerThreads.empty()) {
        error = "the timer thread was not found (a timer ran before the start)";
    }
    if (startedMs != startMs) {
        std::fprintf(stderr, "note: the start straddled a millisecond; figures may be 1 ms off\n");
    }
    const std::vector<Line> lines = ReadCapture(capture);
    fs::remove_all(dir);
    double offset = 0;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        if (lines[i].bytes == std::vector<unsigned>{0xFE}) {
            offset = lines[i].ms - markMs;
            break;
        }
    }
    const double perBeat = drivers::MillisecondsPerBeat(kTempo);
    std::vector<double> late;
    std::size_t event = 0;
    bool started = false;
    for (; i < lines.size() && event < ticks.size(); ++i) {
        const Line& line = lines[i];
        started = started || line.bytes == std::vector<unsigned>{0xFA};
        if (!started || line.bytes.size() != 3 || line.bytes[0] < 0x80 || line.bytes[0] >= 0xF0) {
            continue;
        }
        const double dueMs =
            double(startMs) + std::ceil(double(ticks[event]) * perBeat / 120.0) + offset;
        late.push_back(line.ms - dueMs);
        ++event;
    }
    if (late.size() != ticks.size()) {
        error = "the capture holds " + std::to_string(late.size()) + " of " +
                std::to_string(ticks.size()) + " events";
        return false;
    }
    f.sends = late.size();
    f.medianMs = Percentile(late, 0.5);
    f.p99Ms = Percentile(late, 0.99);
    f.maxMs = *std::max_element(late.begin(), late.end());
    f.minMs = *std::min_element(late.begin(), late.end());
    return error.empty();
}

void BM_K3MultiTiming(benchmark::State& state) {
    Figures f;
    std::string error;
    for (auto _ : state) {
        if (!RunOnce(f, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["sends"] = double(f.sends);
    state.counters["late_median_ms"] = f.medianMs;
    state.counters["late_p99_ms"] = f.p99Ms;
    state.counters["late_max_ms"] = f.maxMs;
    state.counters["late_min_ms"] = f.minMs;
    state.counters["timer_cpu_ms"] = f.timerCpuMs;
    state.counters["timer_cpu_pct"] = 100.0 * f.timerCpuMs / f.runMs;
    state.counters["timer_us_per_tick"] = 1000.0 * f.timerCpuMs / double(f.ticks);
    std::printf("K3_MULTI, %zu sends at tempo %d over %.0f ms (%u ticks):\n"
                "  lateness vs due ms: median %.3f ms, p99 %.3f ms, max %.3f ms (min %.3f)\n"
                "  timer thread CPU: %.1f ms (%.2f %% of the run, %.2f us per tick)\n",
                f.sends, kTempo, f.runMs, unsigned(f.ticks), f.medianMs, f.p99Ms, f.maxMs, f.minMs,
                f.timerCpuMs, 100.0 * f.timerCpuMs / f.runMs,
                1000.0 * f.timerCpuMs / double(f.ticks));
}

BENCHMARK(BM_K3MultiTiming)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// The sequencer's transport feeding K3_MULTI.
//
//  - Feed: a song of 1,000,000 notes on 8 tracks (a note every 4 ticks on each
//    track, tempo 255) played to its end on the virtual clock, so the clock
//    runs as fast as feeding and the driver's ticks allow. Figures: song events
//    and driver items per second of wall time, resident memory before building
//    the song, after building it and at the end (the song lives in its paged
//    store, so memory stays bounded by the page cache).
//  - Real time: a dense song (16 tracks, a note on each every 8 ticks at tempo
//    200: 800 notes and 1,600 driver items a second) played for 5 s on the real
//    clock; the
//    program thread's processor time per second played (the 100 ms ticks:
//    feeding, position display, done polling).
//
// Output goes to the capture device writing to /dev/null.
// Run: build with SONAVEL_BUILD_BENCH=ON, then bench/transport_bench.

#include "drivers/contract/driver_table.h"
#include "platform/messages.h"
#include "platform/mmsystem.h"
#include "platform/shared_segment.h"
#include "sequencer/model/song.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/track_ops.h"
#include "sequencer/transport/transport.h"
#include "support/host.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A shared segment of this process's own, set before any platform call fixes
// the name, so that the rights of programs running beside the benchmark do not
// meet its own.
struct OwnSegment {
    OwnSegment() {
        const std::string name = "/sonavel-transport-bench-" + std::to_string(getpid());
        ::setenv("SONAVEL_SHARED_NAME", name.c_str(), 1);
        std::atexit([] {
            const char* n = std::getenv("SONAVEL_SHARED_NAME");
            if (n != nullptr) {
                ::shm_unlink(n);
                std::remove(platform::SharedLockPath(n).c_str());
            }
        });
    }
};
const OwnSegment g_ownSegment;

double ResidentMb(const char* field = "VmRSS:") {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The driver, bound the way a program binds it, with a process-own shared segment.
struct Host {
    fs::path dir;
    drivers::DriverTable driver;
    platform::HWND window = 0;

    explicit Host(bool virtualClock) {
        dir = fs::temp_directory_path() / ("sonavel-transport-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "K3.INI") << "[Sonavel]\nMIDIDLL=K3_MULTI.DLL\n";
        ::setenv("SONAVEL_INI", (dir / "K3.INI").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        ::setenv("SONAVEL_DRIVER_DIR", SONAVEL_DRIVER_BUILD_DIR, 0);
        platform::ResetMultimedia();
        platform::UseVirtualClock(virtualClock);
        platform::SelectMidiOutput("capture:/dev/null");
        window = platform::CreateWindowHandle(platform::WindowInfo{0, "SV30REEL", "bench", {}});
        if (driver.Bind() != 0) {
            std::fprintf(stderr, "cannot bind the driver: %s\n", driver.loadError().c_str());
            std::exit(1);
        }
    }
    ~Host() {
        driver.Unbind();
        platform::DestroyWindowHandle(window);
        platform::ResetMultimedia();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// Notes on `tracks` tracks, one every `step` ticks on each, `total` in all.
void BuildSong(sequencer::Song& song, int tracks, std::uint32_t step, std::uint32_t total,
               std::uint8_t tempo) {
    sequencer::NewSong(song);
    sequencer::WriteTempo(song, 0, sequencer::TempoEntry{tempo, 0});
    for (int t = 0; t < tracks; ++t) {
        sequencer::TrackAppender append(song, t);
        for (std::uint32_t i = 0; i < total / static_cast<std::uint32_t>(tracks); ++i) {
            append.Append(sequencer::EventRecord{i * step, step / 2, sequencer::kNoteKind,
                                                 static_cast<std::uint8_t>(t % 16),
                                                 static_cast<std::uint8_t>(36 + (i + t) % 60), 90});
        }
    }
    song.store().ReleasePage();
}

void BM_FeedMillionEvents(benchmark::State& state) {
    constexpr std::uint32_t kEvents = 1000000;
    for (auto _ : state) {
        const double rssStart = ResidentMb();
        Host host(true);
        store::PageStore store{store::kSongStoreParams};
        store.Create();
        sequencer::Song song{store};
        BuildSong(song, 8, 4, kEvents, 255);
        const double rssBuilt = ResidentMb();

        // The loop below delivers timer 1 itself; no take is kept, so no meter box.
        support::HeadlessHost services;
        sequencer::TransportView view;
        sequencer::Transport transport(song, host.driver, host.window, services, view);
        std::uint64_t items = 0;
        transport.feedTrace = [&items](const sequencer::FeedItem&) { ++items; };
        const auto start = std::chrono::steady_clock::now();
        transport.StartTransport(false);
        while (transport.playing()) {
            platform::AdvanceVirtualClock(sequencer::kTimerPeriodMs);
            transport.onTimer(sequencer::kTransportTimer);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["events_per_s"] = kEvents / seconds;
        state.counters["driver_items_per_s"] = double(items) / seconds;
        state.counters["end_tick"] = song.songPosition;
        state.counters["rss_start_MB"] = rssStart;
        state.counters["rss_built_MB"] = rssBuilt;
        state.counters["rss_end_MB"] = ResidentMb();
        state.counters["rss_peak_MB"] = ResidentMb("VmHWM:");
        store.DeleteStore();
    }
}
BENCHMARK(BM_FeedMillionEvents)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ProgramThreadWhilePlayingInRealTime(benchmark::State& state) {
    constexpr int kSeconds = 5;
    for (auto _ : state) {
        Host host(false);
        store::PageStore store{store::kSongStoreParams};
        store.Create();
        sequencer::Song song{store};
        // 16 tracks x a note every 8 ticks at tempo 200 (400 ticks a second).
        BuildSong(song, 16, 8, 16 * 400 * (kSeconds + 2) / 8, 200);

        // The loop below delivers timer 1 itself; no take is kept, so no meter box.
        support::HeadlessHost services;
        sequencer::TransportView view;
        sequencer::Transport transport(song, host.driver, host.window, services, view);
        const double cpuStart = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        transport.StartTransport(false);
        int ticks = 0;
        double worstTickMs = 0;
        while (transport.playing() && ticks < kSeconds * 10) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * (ticks + 1)));
            const double before = ThreadCpuSeconds();
            transport.onTimer(sequencer::kTransportTimer);
            worstTickMs = std::max(worstTickMs, (ThreadCpuSeconds() - before) * 1000.0);
            ++ticks;
        }
        const std::uint32_t reached = host.driver.MPU_CURRENT_TIME();
        transport.StopTransport();
        const double cpu = ThreadCpuSeconds() - cpuStart;
        state.SetIterationTime(kSeconds);
        state.counters["program_cpu_percent"] = 100.0 * cpu / kSeconds;
        state.counters["worst_tick_ms"] = worstTickMs;
        state.counters["ticks_played"] = reached;
        state.counters["notes_per_s"] = 16.0 * 400 / 8;
        store.DeleteStore();
    }
}
BENCHMARK(BM_ProgramThreadWhilePlayingInRealTime)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

// Reading a large standard MIDI file into the song, and writing and reading the
// song file that results.
//
// The MIDI file is generated once into the temporary folder: 16 track chunks of
// notes (note-on and note-off with running status, a controller every 16th
// note), `notes` notes in all, so the file holds twice as many channel events
// plus the controllers. Counters:
//   midi_events/s   channel events read from the file per second
//   records/s       song records stored per second
//   bytes/s         file bytes read or written per second (Google Benchmark's MB/s)
//   peak_rss_MB     the process's peak resident memory so far; the song lives in
//                   the song store's pages, so this stays flat whatever the size
//
//   songfiles_bench [--benchmark_filter=...]

#include "platform/files.h"
#include "platform/globalmem.h"
#include "sequencer/files/midi_file.h"
#include "sequencer/files/song_file.h"
#include "store/mem_notify.h"
#include "store/page_store.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTracks = 16;

double peakRssMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // ru_maxrss is in kilobytes
}

struct MidiFixture {
    std::string path;
    std::uint64_t bytes = 0;
    std::uint64_t midiEvents = 0;
    std::uint64_t records = 0;
};

// One track's events. Emitted twice, first only counted (the chunk length comes
// first in the file), then written through a small buffer, so generating the
// file takes no memory that would show in the peak resident size.
template <typename Put>
void emitTrack(std::uint8_t channel, std::uint64_t count, std::uint32_t seed, Put put,
               MidiFixture* f) {
    for (std::uint64_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto key = static_cast<std::uint8_t>(36 + (seed >> 16) % 48);
        if (i % 16 == 0) {
            put({0x00, static_cast<std::uint8_t>(0xB0 | channel), 7, 100});
            if (f != nullptr) {
                ++f->midiEvents;
                ++f->records;
            }
        }
        // Delta 60, note-on; delta 180, note-off as velocity 0 under running status.
        put({60, static_cast<std::uint8_t>(0x90 | channel), key, 96});
        put({0x81, 0x34, key, 0});
        if (f != nullptr) {
            f->midiEvents += 2;
            ++f->records;
        }
    }
    put({0x00, 0xFF, 0x2F, 0x00});
}

MidiFixture makeMidiFile(std::uint64_t notes) {
    MidiFixture f;
    f.path = (fs::temp_directory_path() / ("songfiles_bench_" + std::to_string(notes) + ".mid"))
                 .string();
    std::FILE* out = std::fopen(f.path.c_str(), "wb");
    if (out == nullptr) {
        std::perror("songfiles_bench");
        std::exit(1);
    }
    const std::uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0x01, 0xE0};
    std::fwrite(head, 1, sizeof head, out);
    f.bytes = sizeof head;
    for (int t = 0; t < kTracks; ++t) {
        const std::uint64_t count =
            notes / kTracks + (static_cast<std::uint64_t>(t) < notes % kTracks ? 1 : 0);
        const auto channel = static_cast<std::uint8_t>(t);
        const std::uint32_t seed = 12345u + static_cast<std::uint32_t>(t);
        std::uint32_t n = 0;
        emitTrack(
            channel, count, seed,
            [&](std::initializer_list<std::uint8_t> b) {
                n += static_cast<std::uint32_t>(b.size());
            },
            nullptr);
        const std::uint8_t chunk[] = {'M',
                                      'T',
                                      'r',
                                      'k',
                                      static_cast<std::uint8_t>(n >> 24),
                                      static_cast<std::uint8_t>(n >> 16),
                                      static_cast<std::uint8_t>(n >> 8),
                                      static_cast<std::uint8_t>(n)};
        std::fwrite(chunk, 1, sizeof chunk, out);
        emitTrack(
            channel, count, seed,
            [&](std::initializer_list<std::uint8_t> b) {
                std::fwrite(b.begin(), 1, b.size(), out);
            },
            &f);
        f.bytes += sizeof chunk + n;
    }
    std::fclose(out);
    return f;
}

std::map<std::uint64_t, MidiFixture>& generated() {
    static std::map<std::uint64_t, MidiFixture> files;
    return files;
}

const MidiFixture& midiFile(std::uint64_t notes) {
    auto& files = generated();
    auto it = files.find(notes);
    if (it == files.end()) {
        it = files.emplace(notes, makeMidiFile(notes)).first;
    }
    return it->second;
}

// One song store and song for the whole run, as the sequencer has.
struct SongFixture {
    SongFixture() {
        platform::GlobalNotify(store::R3MEMNOTIFYPROC);
        if (!songStore.Create() || !sequencer::NewSong(song)) {
            std::fprintf(stderr, "songfiles_bench: no song store (%u)\n", songStore.lastError());
            std::exit(1);
        }
    }
    ~SongFixture() { songStore.DeleteStore(); }
    store::PageStore songStore{store::kSongStoreParams};
    sequencer::Song song{songStore};
};

SongFixture& fixture() {
    static SongFixture f;
    return f;
}

platform::WORD readMidi(const std::string& path, sequencer::Song& song) {
    const platform::HFILE file = platform::_lopen(path.c_str(), platform::OF_READ);
    if (file == platform::HFILE_ERROR) {
        return 10;
    }
    const platform::WORD err = sequencer::ReadMidiFile(file, song);
    platform::_lclose(file);
    return err;
}

void BM_ReadMidiFile(benchmark::State& state) {
    const MidiFixture& f = midiFile(static_cast<std::uint64_t>(state.range(0)));
    SongFixture& s = fixture();
    for (auto _ : state) {
        if (const platform::WORD err = readMidi(f.path, s.song); err != 0) {
            state.SkipWithError(("read failed: " + std::to_string(err)).c_str());
            return;
        }
    }
    const auto it = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(f.bytes) * state.iterations());
    state.counters["midi_events/s"] =
        benchmark::Counter(static_cast<double>(f.midiEvents) * it, benchmark::Counter::kIsRate);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(f.records) * it, benchmark::Counter::kIsRate);
    state.counters["midi_events"] = static_cast<double>(f.midiEvents);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_ReadMidiFile)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

std::string songPath(std::uint64_t notes) {
    return (fs::temp_directory_path() / ("songfiles_bench_" + std::to_string(notes) + ".rcd"))
        .string();
}

void BM_WriteSongFile(benchmark::State& state) {
    const auto notes = static_cast<std::uint64_t>(state.range(0));
    SongFixture& s = fixture();
    if (readMidi(midiFile(notes).path, s.song) != 0) {
        state.SkipWithError("MIDI read failed");
        return;
    }
    const std::string path = songPath(notes);
    for (auto _ : state) {
        if (sequencer::WriteSongFile(s.song, path.c_str()) != 0) {
            state.SkipWithError("write failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(path)) * state.iterations());
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_WriteSongFile)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadSongFile(benchmark::State& state) {
    const auto notes = static_cast<std::uint64_t>(state.range(0));
    SongFixture& s = fixture();
    const std::string path = songPath(notes);
    if (!fs::exists(path)) {
        if (readMidi(midiFile(notes).path, s.song) != 0 ||
            sequencer::WriteSongFile(s.song, path.c_str()) != 0) {
            state.SkipWithError("could not make the song file");
            return;
        }
    }
    for (auto _ : state) {
        const platform::HFILE file = platform::_lopen(path.c_str(), platform::OF_READ);
        const platform::WORD err = sequencer::ReadSongFile(file, s.song);
        platform::_lclose(file);
        if (err != 0) {
            state.SkipWithError("read failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(path)) * state.iterations());
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_ReadSongFile)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [notes, file] : generated()) {
        std::remove(file.path.c_str());
        std::remove(songPath(notes).c_str());
    }
    std::printf("peak resident memory of the run: %.1f MB\n", peakRssMegabytes());
    return 0;
}

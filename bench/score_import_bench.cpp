// Importing a large standard MIDI file into a score, as the notation program's
// File Open does: the file is read through a fixed buffer, every note is paired
// with its note-off, quantised and written through note placement into the
// score's page stores.
//
// The file is generated once: a format 1 file with a tempo track and eight
// track chunks of 7,000 notes each (56,000 notes): runs of eighths and
// sixteenths, dotted quarters tied over bar lines, three-note chords, rests and
// program changes, at 480 ticks per quarter with some timing jitter so that
// quantisation has work to do.
// Counters:
//   notes/s       notes imported per second of wall time
//   notes         notes in the file
//   peak_rss_MB   the process's peak resident memory so far; the score lives in
//                 the stores' pages, whose caches are bounded, so this stays flat
//
//   score_import_bench [--benchmark_filter=...]

#include "notation/score/model/score.h"
#include "notation/score/import/score_import.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "store/mem_notify.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kTracks = 8;
constexpr int kNotesPerTrack = 7000;
constexpr std::uint32_t kDivision = 480;

double peakRssMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // ru_maxrss is in kilobytes
}

void varLen(Bytes& out, std::uint32_t v) {
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0 && n < 4);
    for (int i = n - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
    }
}

void chunk(Bytes& file, const Bytes& track) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    const auto n = static_cast<std::uint32_t>(track.size());
    file.insert(file.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    file.insert(file.end(), track.begin(), track.end());
}

// One track of notes: each step holds a note or a chord of three, followed by
// a rest now and then.
Bytes noteTrack(int index, std::uint32_t& notes) {
    Bytes t;
    const auto channel = static_cast<std::uint8_t>(index);
    varLen(t, 0);
    t.insert(t.end(),
             {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(index * 8)});
    const std::uint32_t lengths[] = {240, 240, 120, 120, 720, 240, 480, 960};
    std::uint32_t written = 0;
    std::uint32_t pendingDelta = 0;
    for (std::uint32_t step = 0; written < kNotesPerTrack; ++step) {
        const std::uint32_t length = lengths[step % 8];
        const std::uint32_t jitter = step % 5; // file ticks off the grid
        const int chord = step % 7 == 3 ? 3 : 1;
        const auto root = static_cast<std::uint8_t>(40 + index * 5 + (step * 7) % 24);
        for (int c = 0; c < chord; ++c) {
            varLen(t, c == 0 ? pendingDelta + jitter : 0);
            t.insert(t.end(), {static_cast<std::uint8_t>(0x90 | channel),
                               static_cast<std::uint8_t>(root + 4 * c), 90});
        }
        for (int c = 0; c < chord; ++c) {
            varLen(t, c == 0 ? length - jitter : 0);
            t.insert(t.end(), {static_cast<std::uint8_t>(0x80 | channel),
                               static_cast<std::uint8_t>(root + 4 * c), 64});
        }
        written += static_cast<std::uint32_t>(chord);
        pendingDelta = step % 11 == 10 ? 480 : 0; // a rest
    }
    varLen(t, 0);
    t.insert(t.end(), {0xFF, 0x2F, 0x00});
    notes += written;
    return t;
}

struct Fixture {
    Fixture() {
        dir = fs::temp_directory_path() / ("score_import_bench." + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("TMPDIR", dir.c_str(), 1);
        platform::GlobalNotify(store::C3MEMNOTIFYPROC);
        Bytes file = {'M',
                      'T',
                      'h',
                      'd',
                      0,
                      0,
                      0,
                      6,
                      0,
                      1,
                      0,
                      kTracks + 1,
                      static_cast<std::uint8_t>(kDivision >> 8),
                      static_cast<std::uint8_t>(kDivision & 0xFF)};
        Bytes tempo;
        varLen(tempo, 0);
        tempo.insert(tempo.end(), {0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20});
        tempo.insert(tempo.end(), {0, 0xFF, 0x2F, 0});
        chunk(file, tempo);
        for (int i = 0; i < kTracks; ++i) {
            chunk(file, noteTrack(i, notes));
        }
        path = (dir / "large.mid").string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
            std::fclose(out) != 0) {
            std::fprintf(stderr, "score_import_bench: cannot write %s\n", path.c_str());
            std::exit(1);
        }
        bytes = file.size();
        score.glyphWidths.fill(10);
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
    std::string path;
    std::size_t bytes = 0;
    std::uint32_t notes = 0;
    notation::Score score;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ImportMidiFile(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t imported = 0;
    for (auto _ : state) {
        std::vector<notation::ImportedNote> notes;
        notation::ImportOptions options;
        options.notes = &notes;
        const platform::HFILE file = platform::_lopen(f.path.c_str(), platform::OF_READ);
        const platform::WORD err = notation::LoadImportedFile(file, 1, f.score, options);
        platform::_lclose(file);
        if (err != 0 || f.score.staffCount != kTracks) {
            state.SkipWithError(("import failed: " + std::to_string(err)).c_str());
            return;
        }
        imported = notes.size();
    }
    const auto it = static_cast<double>(state.iterations());
    state.counters["notes/s"] =
        benchmark::Counter(static_cast<double>(imported) * it, benchmark::Counter::kIsRate);
    state.counters["notes"] = static_cast<double>(f.notes);
    state.counters["file_KB"] = static_cast<double>(f.bytes) / 1024.0;
    state.counters["measures"] = f.score.measureCount;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.SetBytesProcessed(static_cast<std::int64_t>(f.bytes) * state.iterations());
}
BENCHMARK(BM_ImportMidiFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

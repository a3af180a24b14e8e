// Writing and reading a large score file.
//
// The score is built once through the model, as editing would build it: 63
// staves (the most a score holds), 200,000 symbols appended in time order with
// draw lists of 8 to 48 bytes, one grid column per eighth note and the
// measures to hold them. It is then saved (WriteScoreFile: a new file, fsync,
// rename) and loaded (LoadScoreFile: reset, read, pages filled completely).
// Counters:
//   bytes/s       file bytes written or read per second of wall time (MB/s)
//   symbols/s     symbol entries written or read per second
//   peak_rss_MB   the process's peak resident memory so far; the score lives in
//                 the seven stores' pages, whose caches are bounded by their slot
//                 counts (345 pages of 2048 bytes), so this stays flat
//
//   scorefiles_bench [--benchmark_filter=...]

#include "notation/score/model/grid_list.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/model/score.h"
#include "notation/score/files/score_file.h"
#include "notation/score/model/symbol_store.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "platform/le_bytes.h"
#include "store/mem_notify.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using notation::Score;

constexpr std::uint32_t kStaves = notation::kMaxStaves;
constexpr std::uint32_t kSymbols = 200000;
constexpr std::uint32_t kStep = 60; // ticks between a staff's symbols

double peakRssMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // ru_maxrss is in kilobytes
}

[[noreturn]] void fail(const char* what, const Score& score) {
    std::fprintf(stderr, "scorefiles_bench: %s failed (%u)\n", what, score.lastError());
    std::exit(1);
}

// A draw list of 8 to 48 bytes: glyph items of 8 bytes.
std::array<std::uint8_t, 48> drawList(std::uint32_t i, std::uint32_t& size) {
    std::array<std::uint8_t, 48> d{};
    size = 8 * (1 + i % 6);
    for (std::uint32_t at = 0; at < size; at += 8) {
        platform::StoreLE16(d.data() + at, 1);
        platform::StoreLE16(d.data() + at + 2, static_cast<std::uint16_t>(at));
        platform::StoreLE16(d.data() + at + 4, 21);
        platform::StoreLE16(d.data() + at + 6, 35);
    }
    return d;
}

struct Fixture {
    Fixture() {
        platform::GlobalNotify(store::C3MEMNOTIFYPROC);
        path = (fs::temp_directory_path() / "scorefiles_bench.cmp").string();
        if (!notation::NewScore(score)) {
            fail("new score", score);
        }
        while (score.staffCount < kStaves) {
            if (!notation::AddStaff(score, true)) {
                fail("add staff", score);
            }
        }
        const std::uint32_t perStaff = (kSymbols - kStaves) / kStaves + 1;
        const std::uint32_t end = (perStaff + 1) * kStep;
        while (score.scoreLength < end) {
            if (!notation::InsertMeasure(score, score.scoreLength, 4, 4)) {
                fail("insert measure", score);
            }
        }
        for (std::uint32_t t = kStep; t < end; t += kStep) {
            if (!notation::InsertColumn(score, t, 40, false, 0, 8)) {
                fail("insert column", score);
            }
        }
        // Every staff has its clef symbol already; the rest go round the staves.
        symbols = kStaves;
        notation::SymbolEntry e;
        e.kind = 4;
        e.status = notation::kNoteStatus;
        e.flags = notation::kSounding;
        e.duration = 60;
        e.data2 = 90;
        for (std::uint32_t i = 0; symbols < kSymbols; ++i) {
            const std::uint32_t staff = i % kStaves;
            const std::uint32_t t = kStep * (1 + i / kStaves);
            e.data1 = static_cast<std::uint8_t>(36 + i % 48);
            std::uint32_t size = 0;
            const auto d = drawList(i, size);
            if (!notation::InsertSymbol(score, static_cast<int>(staff), e,
                                        std::span(d.data(), size), t)) {
                fail("insert symbol", score);
            }
            ++symbols;
        }
        score.ReleasePages();
        if (notation::WriteScoreFile(score, path.c_str()) != 0) {
            fail("first save", score);
        }
        bytes = fs::file_size(path);
    }
    ~Fixture() { std::remove(path.c_str()); }

    Score score;
    Score loaded;
    std::string path;
    std::uint64_t bytes = 0;
    std::uint32_t symbols = 0;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void report(benchmark::State& state, const Fixture& f) {
    const auto it = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(f.bytes) * state.iterations());
    state.counters["symbols/s"] =
        benchmark::Counter(static_cast<double>(f.symbols) * it, benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(f.bytes) / (1024.0 * 1024.0);
    state.counters["staves"] = kStaves;
    state.counters["symbols"] = f.symbols;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}

void BM_WriteScoreFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (const platform::WORD err = notation::WriteScoreFile(f.score, f.path.c_str())) {
            state.SkipWithError(("write failed: " + std::to_string(err)).c_str());
            return;
        }
    }
    report(state, f);
}
BENCHMARK(BM_WriteScoreFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ReadScoreFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const platform::HFILE file = platform::_lopen(f.path.c_str(), platform::OF_READ);
        const platform::WORD err = notation::LoadScoreFile(file, f.loaded);
        platform::_lclose(file);
        if (err != 0 || f.loaded.staves[kStaves - 1].symbolCount == 0) {
            state.SkipWithError(("read failed: " + std::to_string(err)).c_str());
            return;
        }
    }
    report(state, f);
}
BENCHMARK(BM_ReadScoreFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak resident memory of the run: %.1f MB\n", peakRssMegabytes());
    return 0;
}

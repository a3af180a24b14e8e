// Page access through the song store (500 slots of 1024-byte pages) with a
// working set larger than the cache, so most requests evict: pages per second,
// and the process's peak resident memory to show that the cache stays bounded.
// Also the randomized model run at length (operations per second; any mismatch
// stops the benchmark with an error).
//
//   store_bench --benchmark_filter=SongStore
//   SONAVEL_STORE_MODEL_OPS=200000 store_bench --benchmark_filter=Model

#include "store/mem_notify.h"
#include "store/page_store.h"
#include "store/tests/store_model.h"
#include "store/tests/store_test_support.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

using store::PageNumber;
using store::PageStore;

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A song store holding `pages` pages, each written once.
struct FilledStore {
    explicit FilledStore(PageNumber pages) {
        platform::ResetGlobalMemory();
        platform::GlobalNotify(store::R3MEMNOTIFYPROC);
        ok = store.Create();
        for (PageNumber i = 0; ok && i < pages; ++i) {
            std::uint8_t* page = store.GetPage(store.freeHead());
            ok = page != nullptr;
            if (ok) {
                page[16] = static_cast<std::uint8_t>(i);
                store::MarkDirty(store.params(), page);
            }
        }
        store.ReleasePage();
    }
    ~FilledStore() {
        store.DeleteStore();
        platform::ResetGlobalMemory();
    }
    FilledStore(const FilledStore&) = delete;
    FilledStore& operator=(const FilledStore&) = delete;

    store::test::PrivateTempDir tmp;
    PageStore store{store::kSongStoreParams};
    bool ok = false;
};

// range(0): pages in the working set; range(1): 1 = write (mark dirty) each page.
void Access(benchmark::State& state, bool random) {
    const auto pages = static_cast<PageNumber>(state.range(0));
    const bool write = state.range(1) != 0;
    FilledStore filled(pages);
    if (!filled.ok) {
        state.SkipWithError("could not fill the store");
        return;
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<PageNumber> pick(1, pages);
    PageNumber next = 1;
    for (auto _ : state) {
        const PageNumber n = random ? pick(rng) : next;
        next = next == pages ? 1 : next + 1;
        std::uint8_t* page = filled.store.GetPage(n);
        if (page == nullptr) {
            state.SkipWithError("GetPage failed");
            break;
        }
        if (write) {
            ++page[17];
            store::MarkDirty(filled.store.params(), page);
        }
        benchmark::DoNotOptimize(page[16]);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peakRSS_MiB"] = PeakRssMiB();
    state.counters["cacheMiB"] = static_cast<double>(platform::GlobalMemoryInUse()) / (1024 * 1024);
}

void BM_SongStoreSequential(benchmark::State& state) {
    Access(state, false);
}
void BM_SongStoreRandom(benchmark::State& state) {
    Access(state, true);
}

// Working sets: within the cache (400 pages), 4x (2000) and 40x (20000) the cache.
BENCHMARK(BM_SongStoreSequential)
    ->ArgsProduct({{400, 2000, 20000}, {0, 1}})
    ->ArgNames({"pages", "write"});
BENCHMARK(BM_SongStoreRandom)
    ->ArgsProduct({{400, 2000, 20000}, {0, 1}})
    ->ArgNames({"pages", "write"});

// The long randomized model run, both page layouts.
void BM_ModelRun(benchmark::State& state) {
    const char* text = std::getenv("SONAVEL_STORE_MODEL_OPS");
    const int operations = text != nullptr ? std::atoi(text) : 20000;
    store::test::ModelConfig config;
    config.params = state.range(0) == 1024 ? store::StoreParams{8, 1024, 2, "RCT", 2, 8}
                                           : store::ScoreStoreParams(5);
    config.operations = operations > 0 ? operations : 20000;
    config.readBackEvery = 1;
    std::uint64_t seed = 1000;
    long totalOps = 0;
    long failures = 0;
    for (auto _ : state) {
        store::test::PrivateTempDir tmp;
        config.seed = seed++;
        store::test::ModelStats stats;
        const std::string failure = store::test::StoreModel(config).Run(&stats);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        totalOps += stats.operations;
        failures += stats.failures;
    }
    state.counters["ops/s"] =
        benchmark::Counter(static_cast<double>(totalOps), benchmark::Counter::kIsRate);
    state.counters["faultedRequests"] = static_cast<double>(failures);
}
BENCHMARK(BM_ModelRun)->Arg(1024)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

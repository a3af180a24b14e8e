// The randomized model test: a PageStore against a plain in-memory model, with
// forced discards, a shrinking and growing memory budget, and injected file and
// memory faults (see store_model.h for what is checked after every operation).
//
// Length and seed come from the environment, so the same test runs for a few
// seconds here and for as long as wanted elsewhere:
//   SONAVEL_STORE_MODEL_OPS    operations per run (default 1500)
//   SONAVEL_STORE_MODEL_SEEDS  runs per parameter set, seeds 1..N (default 2)
//   SONAVEL_STORE_MODEL_SEED   run only this seed (to replay a failure)

#include "store/tests/store_model.h"

#include <gtest/gtest.h>
#include <string>

namespace store {
namespace {

using test::EnvNumber;

struct ModelCase {
    const char* name;
    StoreParams params;
    std::size_t maxLive;
};

StoreParams WithSlots(StoreParams p, std::uint32_t slots) {
    p.slotCount = slots;
    return p;
}

// Small caches make slot eviction frequent; the song store's own 500 slots are
// exercised by the memory budget instead.
const ModelCase kCases[] = {
    {"Song1024Slots8", WithSlots(kSongStoreParams, 8), 40},
    {"Score2048Slots5", ScoreStoreParams(5), 30},
    {"Score2048Slots10", ScoreStoreParams(10), 40},
    {"Song1024Slots500", kSongStoreParams, 60},
};

class StoreModelTest : public ::testing::TestWithParam<ModelCase> {
protected:
    test::PrivateTempDir tmp_;
};

TEST_P(StoreModelTest, EveryPageReadsBackWhatWasLastWritten) {
    const long operations = EnvNumber("SONAVEL_STORE_MODEL_OPS", 1500);
    const long seeds = EnvNumber("SONAVEL_STORE_MODEL_SEEDS", 2);
    const long onlySeed = EnvNumber("SONAVEL_STORE_MODEL_SEED", 0);
    for (long seed = onlySeed != 0 ? onlySeed : 1; seed <= (onlySeed != 0 ? onlySeed : seeds);
         ++seed) {
        test::ModelConfig config;
        config.params = GetParam().params;
        config.seed = static_cast<std::uint64_t>(seed);
        config.operations = static_cast<int>(operations);
        config.maxLive = GetParam().maxLive;
        test::ModelStats stats;
        const std::string failure = test::StoreModel(config).Run(&stats);
        EXPECT_EQ(failure, "") << "replay with SONAVEL_STORE_MODEL_SEED=" << seed;
        // The run must have met the situations it is there for.
        EXPECT_GT(stats.failures, 0) << "no injected fault ever made a request fail";
        EXPECT_GT(stats.refusedDiscards, 0) << "no write-back was ever refused";
        EXPECT_GT(stats.discards, stats.refusedDiscards);
    }
}

std::string CaseName(const ::testing::TestParamInfo<ModelCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Params, StoreModelTest, ::testing::ValuesIn(kCases), CaseName);

} // namespace
} // namespace store

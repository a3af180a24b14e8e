#pragma once
// A randomized run of a PageStore against a plain in-memory model, shared by the
// model test (a few thousand operations) and the benchmark (a long run).
//
// The model keeps, for every allocated page, the bytes last written to it, and
// the free list as a plain sequence. Operations are drawn at random: allocate,
// write, read, free one page, free a chain, discard a block as the memory manager
// would, pin a page across other requests, release, change the memory budget,
// reset. About a third of them run with one fault armed: a failing or short file
// open/read/write/seek on the store's file, or a failing allocation,
// reallocation or lock. After every operation, with the faults cleared:
//
//   - an operation without an armed fault succeeded, and a failed one reported one
//     of the store's file or memory errors and changed no counter;
//   - the store's invariants hold, freeHead and pageCount are the model's;
//   - every allocated page holds what was last written to it, seen where the
//     store would take it from (its cached block, else the file), and a cached
//     page that differs from the file is marked dirty, so a refused write-back
//     has kept the page cached and dirty;
//   - the free list threaded through the pages is the model's;
//   - every few operations (every one with readBackEvery 1), every allocated page
//     is also read back through GetPage.

#include "platform/message_numbers.h"
#include "store/mem_notify.h"
#include "store/page_store.h"
#include "store/tests/store_test_support.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace store::test {

struct ModelConfig {
    StoreParams params;
    std::uint64_t seed = 1;
    int operations = 2000;
    int readBackEvery = 1;    // full GetPage read-back every this many operations
    std::size_t maxLive = 48; // allocated pages the run keeps at most
    bool faults = true;
};

struct ModelStats {
    long operations = 0;
    long failures = 0;
    long faultsArmed = 0;
    long discards = 0;
    long refusedDiscards = 0;
    long readBacks = 0;
    long pageRequests = 0;
    std::map<int, long> errors; // lastError -> count
};

class StoreModel {
public:
    explicit StoreModel(const ModelConfig& config)
        : config_(config), store_(config.params), rng_(config.seed) {}

    // "" when every check held; otherwise what went wrong, with the seed and the
    // operation number to replay it.
    std::string Run(ModelStats* stats = nullptr) {
        platform::ResetGlobalMemory();
        platform::ClearFileFaults();
        platform::GlobalNotify(NotifyProcFor(config_.params.pageSize));
        if (!store_.Create()) {
            return "Create failed";
        }
        for (op_ = 0; op_ < config_.operations && error_.empty(); ++op_) {
            Step();
        }
        store_.ReleasePage();
        if (error_.empty()) {
            ReadBackAll();
        }
        store_.DeleteStore();
        platform::ClearFileFaults();
        platform::ResetGlobalMemory();
        if (stats != nullptr) {
            *stats = stats_;
        }
        return error_;
    }

private:
    static constexpr std::uint32_t kPayload = 16; // the page's user bytes start here

    enum class Op { Alloc, Write, Read, Free, Chain, Discard, Pin, Release, Budget, Reset };

    using Bytes = std::vector<std::uint8_t>;

    const StoreParams& P() const { return config_.params; }
    std::uint32_t PageSize() const { return config_.params.pageSize; }
    std::uint32_t BlockBytes() const {
        return static_cast<std::uint32_t>(store_.path().size()) + 1 + PageSize();
    }

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    PageNumber ExpectedNext() const { return free_.empty() ? pageCount_ + 1 : free_.front(); }

    PageNumber RandomLive() {
        auto it = live_.begin();
        std::advance(it, Uniform(0, static_cast<int>(live_.size()) - 1));
        return it->first;
    }

    void Fail(const std::string& what) {
        if (error_.empty()) {
            std::ostringstream out;
            out << "seed " << config_.seed << ", operation " << op_ << " (" << opName_
                << "): " << what;
            error_ = out.str();
        }
    }

    // ---- One operation -------------------------------------------------------------

    Op Draw() {
        // Weights: allocation dominates early so the working set outgrows the cache.
        const int roll = Uniform(0, 999);
        if (roll < 200) {
            return live_.size() < config_.maxLive ? Op::Alloc : Op::Write;
        }
        if (roll < 440) {
            return Op::Write;
        }
        if (roll < 600) {
            return Op::Read;
        }
        if (roll < 680) {
            return Op::Free;
        }
        if (roll < 720) {
            return Op::Chain;
        }
        if (roll < 840) {
            return Op::Discard;
        }
        if (roll < 900) {
            return Op::Pin;
        }
        if (roll < 950) {
            return Op::Release;
        }
        if (roll < 995) {
            return Op::Budget;
        }
        return Op::Reset;
    }

    void ArmFault() {
        faultArmed_ = false;
        if (!config_.faults || !Chance(0.35)) {
            return;
        }
        faultArmed_ = true;
        ++stats_.faultsArmed;
        const int skip = Uniform(0, 3);
        if (Chance(0.6)) {
            const auto op = static_cast<platform::FileOp>(Uniform(0, 3));
            const auto kind = Chance(0.5) ? platform::FaultKind::Fail : platform::FaultKind::Short;
            platform::InjectFileFault(store_.path(), op, Uniform(1, 2), kind,
                                      platform::dos::kGeneralFailure, skip);
        } else {
            const auto op = static_cast<platform::GlobalOp>(Uniform(0, 2));
            platform::FailNextGlobal(op, 1, skip);
        }
    }

    void ClearFaults() {
        platform::ClearFileFaults();
        platform::ClearGlobalFaults();
    }

    // A request that came back empty: allowed only with a fault armed, and only
    // with a file or memory error.
    void Failed() {
        ++stats_.failures;
        const int error = store_.lastError();
        ++stats_.errors[error];
        if (!faultArmed_) {
            Fail("request failed without a fault, error " + std::to_string(error));
        }
        if (error != msg::kTempFile && (error < msg::kTempSeek || error > msg::kLock)) {
            Fail("unexpected error " + std::to_string(error));
        }
    }

    std::uint8_t* Get(PageNumber n) {
        ++stats_.pageRequests;
        std::uint8_t* page = store_.GetPage(n);
        if (page == nullptr) {
            Failed();
        }
        return page;
    }

    void Scribble(PageNumber n, std::uint8_t* page) {
        Bytes& model = live_[n];
        const int first = Uniform(static_cast<int>(kPayload), static_cast<int>(PageSize()) - 1);
        const int last = std::min<int>(static_cast<int>(PageSize()) - 1, first + Uniform(0, 300));
        for (int i = first; i <= last; ++i) {
            const auto value = static_cast<std::uint8_t>(Uniform(0, 255));
            page[i] = value;
            model[static_cast<std::size_t>(i)] = value;
        }
        MarkDirty(P(), page);
    }

    bool MatchesModel(PageNumber n, const std::uint8_t* page) const {
        const Bytes& model = live_.at(n);
        return std::equal(model.begin() + kPayload, model.end(), page + kPayload);
    }

    void Step() {
        const Op op = Draw();
        static constexpr const char* kNames[] = {"alloc",   "write", "read",    "free",   "chain",
                                                 "discard", "pin",   "release", "budget", "reset"};
        opName_ = kNames[static_cast<int>(op)];
        ++stats_.operations;
        const PageNumber headBefore = store_.freeHead();
        const PageNumber countBefore = store_.pageCount();
        ArmFault();
        bool changed = true;
        switch (op) {
        case Op::Alloc:
            changed = Alloc();
            break;
        case Op::Write:
            if (!live_.empty()) {
                const PageNumber n = RandomLive();
                if (std::uint8_t* page = Get(n)) {
                    Scribble(n, page);
                }
            }
            changed = false;
            break;
        case Op::Read:
            if (!live_.empty()) {
                const PageNumber n = RandomLive();
                if (const std::uint8_t* page = Get(n)) {
                    CheckPage(n, page, "read");
                }
            }
            changed = false;
            break;
        case Op::Free:
            changed = FreeOne();
            break;
        case Op::Chain:
            changed = FreeSome();
            break;
        case Op::Discard:
            Discard();
            changed = false;
            break;
        case Op::Pin:
            Pin();
            changed = false;
            break;
        case Op::Release:
            store_.ReleasePage();
            changed = false;
            break;
        case Op::Budget:
            // From a few blocks (the memory manager discards on most requests) to
            // plenty; never below what two locked pages and a new one need.
            if (Chance(0.25)) {
                platform::SetGlobalMemoryBudget(platform::kDefaultGlobalBudget);
            } else {
                platform::SetGlobalMemoryBudget(static_cast<std::size_t>(BlockBytes()) *
                                                static_cast<std::size_t>(Uniform(4, 24)));
            }
            changed = false;
            break;
        case Op::Reset:
            Reset();
            break;
        }
        ClearFaults();
        if (!changed && (store_.freeHead() != headBefore || store_.pageCount() != countBefore)) {
            Fail("a failed or read-only operation moved freeHead or pageCount");
        }
        CheckAll();
        if (config_.readBackEvery > 0 && (op_ + 1) % config_.readBackEvery == 0) {
            ReadBackAll();
        }
    }

    bool Alloc() {
        const PageNumber n = store_.freeHead();
        if (n != ExpectedNext()) {
            Fail("freeHead " + std::to_string(n) + ", model expects " +
                 std::to_string(ExpectedNext()));
            return false;
        }
        const bool fromList = !free_.empty();
        std::uint8_t* page = Get(n);
        if (page == nullptr) {
            return false;
        }
        if (PageNumberOf(P(), page) != n) {
            Fail("allocated page carries another number");
        }
        if (fromList && !IsDirty(P(), page)) {
            Fail("page taken from the free list is not dirty");
        }
        for (std::uint32_t i = kPayload; i < PageSize(); ++i) {
            if (page[i] != 0) {
                Fail("allocated page " + std::to_string(n) + " is not zeroed");
                break;
            }
        }
        if (fromList) {
            free_.pop_front();
        } else {
            ++pageCount_;
        }
        live_[n] = Bytes(PageSize(), 0);
        Scribble(n, page);
        return true;
    }

    bool FreeOne() {
        if (live_.empty()) {
            return false;
        }
        const PageNumber n = RandomLive();
        if (!store_.FreePage(n)) {
            Failed();
            return false;
        }
        live_.erase(n);
        free_.push_front(n);
        return true;
    }

    // Links two to four allocated pages into a chain as a track would hold them,
    // then gives the whole chain back at once.
    bool FreeSome() {
        if (live_.size() < 2) {
            return false;
        }
        std::vector<PageNumber> chain;
        const int want = std::min<int>(Uniform(2, 4), static_cast<int>(live_.size()));
        while (static_cast<int>(chain.size()) < want) {
            const PageNumber n = RandomLive();
            if (std::find(chain.begin(), chain.end(), n) == chain.end()) {
                chain.push_back(n);
            }
        }
        for (std::size_t i = 0; i < chain.size(); ++i) {
            std::uint8_t* page = Get(chain[i]);
            if (page == nullptr) {
                return false;
            }
            SetNextPage(P(), page, i + 1 < chain.size() ? chain[i + 1] : 0);
            MarkDirty(P(), page);
        }
        if (!store_.FreeChain(chain.front(), chain.back())) {
            Failed();
            return false;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            live_.erase(*it);
            free_.push_front(*it);
        }
        return true;
    }

    // The memory manager throws a cached page away; a dirty one is written first,
    // and when that fails the page must stay cached, dirty and intact.
    void Discard() {
        if (live_.empty()) {
            return;
        }
        const PageNumber n = RandomLive();
        const HGLOBAL block = store_.blockOf(n);
        if (block == 0 || BlockDiscarded(block) || LockCount(block) != 0) {
            return;
        }
        ++stats_.discards;
        if (platform::DiscardBlockNow(block)) {
            return;
        }
        ++stats_.refusedDiscards;
        ClearFaults();
        if (!faultArmed_) {
            Fail("discard refused without a fault");
        }
        // Still in memory and unchanged; CheckAll then finds it dirty if it differs
        // from its file copy (a clean page may be refused too, when the procedure
        // cannot lock it).
        const auto page = BlockPage(block, PageSize());
        if (!page || BlockDiscarded(block)) {
            Fail("refused discard lost the block");
        } else if (!MatchesModel(n, page->data())) {
            Fail("refused discard changed the page");
        }
    }

    // Pins the current page across a few other requests (as a page split does) and
    // writes to it through the address it had before them.
    void Pin() {
        const PageNumber n = store_.currentPage();
        if (n == 0 || live_.count(n) == 0) {
            return;
        }
        std::uint8_t* const address = store_.GetPage(n);
        const HGLOBAL pin = store_.PinCurrentPage();
        if (pin == 0) {
            Failed();
            return;
        }
        const int others = Uniform(1, 6);
        for (int i = 0; i < others; ++i) {
            const PageNumber m = RandomLive();
            if (std::uint8_t* page = Get(m)) {
                if (m != n && Chance(0.5)) {
                    Scribble(m, page);
                }
            }
        }
        if (!MatchesModel(n, address) || PageNumberOf(P(), address) != n) {
            Fail("pinned page changed under its address");
        }
        Scribble(n, address);
        store_.UnpinPage(pin);
    }

    void Reset() {
        const bool ok = store_.ResetStore();
        if (!ok) {
            Failed();
        }
        // The cache is emptied and the counters start over either way.
        live_.clear();
        free_.clear();
        pageCount_ = 0;
        if (ok && !ReadFileBytes(store_.path()).empty()) {
            Fail("ResetStore left the file with pages in it");
        }
    }

    // ---- Checks ----------------------------------------------------------------------

    void CheckPage(PageNumber n, const std::uint8_t* page, const char* where) {
        if (PageNumberOf(P(), page) != n) {
            Fail(std::string(where) + ": page " + std::to_string(n) + " carries number " +
                 std::to_string(PageNumberOf(P(), page)));
        } else if (!MatchesModel(n, page)) {
            Fail(std::string(where) + ": page " + std::to_string(n) +
                 " does not hold what was last written");
        }
    }

    // Looks at each page where the store would find it, without asking the store.
    void CheckAll() {
        if (!store_.checkInvariants()) {
            Fail("store invariants broken");
        }
        if (store_.freeHead() != ExpectedNext()) {
            Fail("freeHead " + std::to_string(store_.freeHead()) + ", model expects " +
                 std::to_string(ExpectedNext()));
        }
        if (store_.pageCount() != pageCount_) {
            Fail("pageCount " + std::to_string(store_.pageCount()) + ", model has " +
                 std::to_string(pageCount_));
        }
        const Bytes file = ReadFileBytes(store_.path());
        auto seen = [&](PageNumber n, Bytes& onDisk) -> Bytes {
            onDisk = FilePage(file, n, PageSize());
            const HGLOBAL block = store_.blockOf(n);
            if (block != 0 && !BlockDiscarded(block)) {
                if (auto cached = BlockPage(block, PageSize())) {
                    return *cached;
                }
                Fail("cached block of page " + std::to_string(n) + " cannot be locked");
            }
            return onDisk;
        };
        for (const auto& [n, model] : live_) {
            Bytes onDisk;
            const Bytes page = seen(n, onDisk);
            CheckPage(n, page.data(), "store state");
            const bool differs =
                !std::equal(page.begin() + kPayload, page.end(), onDisk.begin() + kPayload);
            if (differs && !IsDirty(P(), page.data())) {
                Fail("page " + std::to_string(n) + " differs from its file copy but is clean");
            }
        }
        for (std::size_t i = 0; i < free_.size(); ++i) {
            Bytes onDisk;
            const Bytes page = seen(free_[i], onDisk);
            const PageNumber next = i + 1 < free_.size() ? free_[i + 1] : 0;
            if (NextPageOf(P(), page.data()) != next) {
                Fail("free list: page " + std::to_string(free_[i]) + " links to " +
                     std::to_string(NextPageOf(P(), page.data())) + ", model " +
                     std::to_string(next));
                break;
            }
        }
    }

    void ReadBackAll() {
        ++stats_.readBacks;
        for (const auto& [n, model] : live_) {
            ++stats_.pageRequests;
            const std::uint8_t* page = store_.GetPage(n);
            if (page == nullptr) {
                Fail("read-back of page " + std::to_string(n) + " failed with " +
                     std::to_string(store_.lastError()));
                return;
            }
            CheckPage(n, page, "read-back");
        }
    }

    ModelConfig config_;
    PageStore store_;
    std::mt19937_64 rng_;
    std::map<PageNumber, Bytes> live_;
    std::deque<PageNumber> free_;
    PageNumber pageCount_ = 0;
    bool faultArmed_ = false;
    int op_ = 0;
    const char* opName_ = "";
    std::string error_;
    ModelStats stats_;
};

} // namespace store::test

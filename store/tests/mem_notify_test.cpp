// The discard notification procedures, called on hand-made cache blocks over a
// real temporary file, and by the memory manager itself.

#include "platform/le_bytes.h"
#include "store/mem_notify.h"
#include "store/page_store.h"
#include "store/tests/store_test_support.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace store {
namespace {

using platform::FaultKind;
using platform::FileOp;
using platform::HGLOBAL;
using test::ReadFileBytes;

// One page format under test: the notify procedure, the page size in bytes, the page number's
// width in bytes (2 or 4), and where the dirty byte sits in the page.
struct Layout {
    const char* name;
    platform::GNOTIFYPROC proc;
    std::uint32_t pageSize;
    std::uint32_t numberSize;
    std::uint32_t dirtyOffset;
};

// Each parameterised test runs once per entry, and LayoutName adds the entry's name to the test
// name.
const Layout kLayouts[] = {
    {"R3", &R3MEMNOTIFYPROC, 1024, 2, 8},
    {"C3", &C3MEMNOTIFYPROC, 2048, 4, 14},
};

class NotifyTest : public ::testing::TestWithParam<Layout> {
protected:
    // Global memory and file faults are reset first, so that blocks or armed faults left by an
    // earlier test cannot affect this one.
    void SetUp() override {
        platform::ResetGlobalMemory();
        platform::ClearFileFaults();
        std::string name;
        ASSERT_NE(platform::GetTempFileName("RCT", 0, name), 0u);
        path_ = name;
        // Three pages of 0xAA, so a write to the wrong place shows.
        std::vector<std::uint8_t> filler(3 * L().pageSize, 0xAA);
        // The temporary file already exists, so it is opened, not created; after the write it is 3
        // pages long, 3072 bytes for R3 and 6144 for C3.
        const platform::HFILE f = platform::_lopen(path_.c_str(), platform::OF_READWRITE);
        ASSERT_NE(f, platform::HFILE_ERROR);
        ASSERT_EQ(platform::_lwrite(f, filler.data(), static_cast<platform::UINT>(filler.size())),
                  filler.size());
        platform::_lclose(f);
    }
    void TearDown() override {
        platform::ClearFileFaults();
        platform::ResetGlobalMemory();
    }

    const Layout& L() const { return GetParam(); }

    // A cache block for page `number`: path, zero, then the page filled with `fill`.
    HGLOBAL MakeBlock(std::uint32_t number, bool dirty, std::uint8_t fill = 0x5C,
                      std::uint32_t pageSize = 0) {
        // A nonzero pageSize builds a block whose page part has the wrong length, which
        // BlocksOfAnotherShapeAreKept needs.
        const std::uint32_t size = pageSize != 0 ? pageSize : L().pageSize;
        // The block holds the path, its terminating zero, then the page: a 20-character path under
        // R3 gives 21 + 1024 = 1045 bytes.
        const HGLOBAL block = platform::GlobalAlloc(
            kPageBlockFlags, static_cast<std::uint32_t>(path_.size()) + 1 + size);
        EXPECT_NE(block, 0u);
        auto* base = static_cast<std::uint8_t*>(platform::GlobalLock(block));
        std::memcpy(base, path_.c_str(), path_.size() + 1);
        std::uint8_t* page = base + path_.size() + 1;
        std::memset(page, fill, size);
        // The number is stored little-endian in the first 2 or 4 bytes; the 16-bit store keeps
        // only the low half, which PageNumberIsReadInTheLayoutsWidth relies on.
        if (L().numberSize == 2) {
            platform::StoreLE16(page, static_cast<std::uint16_t>(number));
        } else {
            platform::StoreLE32(page, number);
        }
        // The dirty byte is written after the fill and the number, so it holds 0 or 1 whatever the
        // fill is.
        page[L().dirtyOffset] = dirty ? 1 : 0;
        // The block is handed back unlocked, so a lock count of 0 after a call shows that the
        // procedure released every lock it took.
        platform::GlobalUnlock(block);
        return block;
    }

    std::vector<std::uint8_t> Page(HGLOBAL block) {
        return test::BlockPage(block, L().pageSize).value();
    }

    std::string path_;
    test::PrivateTempDir tmp_;
};

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
    return info.param.name;
}

TEST_P(NotifyTest, CleanPageIsLetGoWithoutTouchingTheFile) {
    const HGLOBAL block = MakeBlock(2, false);
    const auto before = ReadFileBytes(path_);
    // The first open of the file is made to fail; a fired count of 0 afterwards proves the file
    // was never opened.
    platform::InjectFileFault(path_, FileOp::Open, 1);
    // A return of 1 lets the block be discarded, and 0 keeps it.
    EXPECT_EQ(L().proc(block), 1);
    EXPECT_EQ(platform::FiredFileFaults(), 0) << "a clean page needs no file";
    EXPECT_EQ(ReadFileBytes(path_), before);
    EXPECT_EQ(test::LockCount(block), 0u);
}

TEST_P(NotifyTest, DirtyPageIsWrittenToItsOwnPlaceClean) {
    const HGLOBAL block = MakeBlock(2, true);
    const auto before = ReadFileBytes(path_);
    EXPECT_EQ(L().proc(block), 1);
    EXPECT_EQ(test::LockCount(block), 0u);

    const auto page = Page(block);
    EXPECT_EQ(page[L().dirtyOffset], 0) << "the cached copy is clean now";
    const auto after = ReadFileBytes(path_);
    ASSERT_EQ(after.size(), before.size());
    // Pages are numbered from 1, so page n starts at (n - 1) * pageSize: page 2 covers bytes
    // 1024..2047 under R3, and the bytes on either side must not change.
    const std::size_t at = L().pageSize;
    EXPECT_TRUE(std::equal(page.begin(), page.end(), after.begin() + static_cast<long>(at)));
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(at), after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + static_cast<long>(2 * at), before.end(),
                           after.begin() + static_cast<long>(2 * at)));
}

// The page number's width decides the place: 0x00010002 is page 2 in a 16-bit
// field's low half, and page 65538 in a 32-bit field.
TEST_P(NotifyTest, PageNumberIsReadInTheLayoutsWidth) {
    const HGLOBAL block = MakeBlock(0x00010002, true);
    EXPECT_EQ(L().proc(block), 1);
    // The file ends at expectedPage * pageSize when the page lies past its end: under C3, page
    // 65538 gives 134221824 bytes, while under R3 page 2 ends at 2048 and the file stays 3072
    // bytes.
    const std::uint64_t expectedPage = L().numberSize == 2 ? 2 : 0x00010002;
    EXPECT_EQ(std::filesystem::file_size(path_),
              std::max<std::uint64_t>(3 * L().pageSize, expectedPage * L().pageSize));
}

// Every way the write-back can fail refuses the discard and leaves the page dirty
// and unchanged in memory.
TEST_P(NotifyTest, FailedWriteBackRefusesAndKeepsThePageDirty) {
    struct Case {
        const char* what;
        std::uint32_t number;
        FileOp op;
        FaultKind kind;
        bool arm;
    };
    const Case cases[] = {
        {"open fails", 2, FileOp::Open, FaultKind::Fail, true},
        {"seek fails", 2, FileOp::Seek, FaultKind::Fail, true},
        {"seek lands short", 2, FileOp::Seek, FaultKind::Short, true},
        {"write fails", 2, FileOp::Write, FaultKind::Fail, true},
        {"write comes short", 2, FileOp::Write, FaultKind::Short, true},
        {"page number 0", 0, FileOp::Open, FaultKind::Fail, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HGLOBAL block = MakeBlock(c.number, true);
        const auto before = Page(block);
        // The page-number-0 case arms no fault, so its refusal comes from the number alone.
        if (c.arm) {
            platform::InjectFileFault(path_, c.op, 1, c.kind);
        }
        EXPECT_EQ(L().proc(block), 0);
        // Faults are cleared before the page is read back and before the next case, so a fault
        // that did not fire cannot hit a later step.
        platform::ClearFileFaults();
        EXPECT_EQ(Page(block), before);
        EXPECT_EQ(test::LockCount(block), 0u);
        platform::GlobalFree(block);
    }
}

TEST_P(NotifyTest, MissingFileRefuses) {
    const HGLOBAL block = MakeBlock(1, true);
    // The file is removed only after the block is made, so the block names a path that no longer
    // exists.
    std::filesystem::remove(path_);
    EXPECT_EQ(L().proc(block), 0);
    EXPECT_FALSE(std::filesystem::exists(path_)) << "the procedure opens, it never creates";
}

// A block that is not a page of this layout is kept: its dirty byte would be
// somewhere else.
TEST_P(NotifyTest, BlocksOfAnotherShapeAreKept) {
    // The page size is taken from the other layout, so the block's page part is 1024 bytes where
    // 2048 are expected, or the other way round.
    const std::uint32_t otherSize = L().pageSize == 1024 ? 2048 : 1024;
    const HGLOBAL wrongSize = MakeBlock(2, true, 0x5C, otherSize);
    // The test writes nothing into this block, so it holds no path put there by the test.
    const HGLOBAL noPath = platform::GlobalAlloc(kPageBlockFlags, 64 + L().pageSize);
    const auto before = ReadFileBytes(path_);
    EXPECT_EQ(L().proc(wrongSize), 0);
    EXPECT_EQ(L().proc(noPath), 0);
    EXPECT_EQ(ReadFileBytes(path_), before);

    const HGLOBAL unlockable = MakeBlock(2, true);
    // The procedure's next lock of a block fails, so it cannot read the page at all.
    platform::FailNextGlobal(platform::GlobalOp::Lock, 1);
    EXPECT_EQ(L().proc(unlockable), 0) << "a block that cannot be locked is kept";
}

// Called by the memory manager, where allocation is forbidden, it still writes.
TEST_P(NotifyTest, WorksInsideTheMemoryManager) {
    // The procedure is registered as the memory manager's notify callback, so DiscardBlockNow
    // calls it.
    platform::GlobalNotify(L().proc);
    const HGLOBAL block = MakeBlock(3, true, 0x11);
    // An equal block count after the discard shows that the write-back left no extra block
    // allocated.
    const std::size_t blocks = platform::GlobalBlockCount();
    EXPECT_TRUE(platform::DiscardBlockNow(block));
    EXPECT_EQ(platform::GlobalBlockCount(), blocks);
    const auto file = ReadFileBytes(path_);
    // Page 3 is the last of the three filler pages, bytes 2048..3071 under R3.
    const auto page = test::FilePage(file, 3, L().pageSize);
    EXPECT_EQ(page[L().dirtyOffset], 0);
    // The fill is still there in the page's last byte, which shows the whole page was written and
    // not just its header.
    EXPECT_EQ(page[L().pageSize - 1], 0x11);
}

// Only page sizes 1024 and 2048 have a procedure; any other size gives nullptr.
TEST(NotifyProcFor, PicksTheProcedureByPageSize) {
    EXPECT_EQ(NotifyProcFor(1024), &R3MEMNOTIFYPROC);
    EXPECT_EQ(NotifyProcFor(2048), &C3MEMNOTIFYPROC);
    EXPECT_EQ(NotifyProcFor(4096), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Layouts, NotifyTest, ::testing::ValuesIn(kLayouts), LayoutName);

} // namespace
} // namespace store

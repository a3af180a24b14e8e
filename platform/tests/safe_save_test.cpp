// Saving through a new file beside the target: the target gets exactly the new
// bytes, and a failed save leaves the old file and nothing else in the folder.

#include "platform/files.h"
#include "platform/safe_save.h"
#include "platform/tests/file_bytes.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::slurp;
using test::spit;
using test::text;
using test::operator+;

constexpr WORD kSaveError = 1000;

class SafeSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("safe-save-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        ClearFileFaults();
        fs::remove_all(dir_);
    }
    std::size_t filesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}));
    }

    fs::path dir_;
};

TEST_F(SafeSave, ReplacesTheTargetWithTheWrittenBytes) {
    const fs::path target = dir_ / "out.bin";
    spit(target, text("the old file"));
    const WORD err = SaveBeside(target.c_str(), kSaveError, [](ByteSink& out) -> WORD {
        const Bytes body = text("abc");
        return out.chunkHead("HEAD", 3) && out.put(body.data(), body.size()) ? 0 : kSaveError;
    });
    EXPECT_EQ(err, 0);
    EXPECT_EQ(slurp(target), (text("HEAD") + Bytes{3, 0, 0, 0} + text("abc")));
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(SafeSave, AWritersErrorLeavesTheOldFile) {
    const fs::path target = dir_ / "out.bin";
    spit(target, text("the old file"));
    EXPECT_EQ(SaveBeside(target.c_str(), kSaveError, [](ByteSink&) -> WORD { return 7; }), 7);
    EXPECT_EQ(slurp(target), text("the old file"));
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(SafeSave, AFailedWriteLeavesTheOldFile) {
    const fs::path target = dir_ / "out.bin";
    spit(target, text("the old file"));
    InjectFileFault(target.filename().string(), FileOp::Write, 1);
    const WORD err = SaveBeside(target.c_str(), kSaveError, [](ByteSink& out) -> WORD {
        const Bytes body(100, 0x55);
        return out.put(body.data(), body.size()) ? 0 : kSaveError;
    });
    EXPECT_EQ(err, kSaveError);
    EXPECT_EQ(slurp(target), text("the old file"));
    ClearFileFaults();
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST(MemorySink, CollectsEveryByte) {
    Bytes bytes;
    MemorySink out(bytes);
    EXPECT_TRUE(out.chunkHead("RCTR", 0x01020304));
    EXPECT_EQ(bytes, (text("RCTR") + Bytes{4, 3, 2, 1}));
}

} // namespace
} // namespace platform

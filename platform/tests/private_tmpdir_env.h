#pragma once
// A test program's own $TMPDIR: a fresh folder made when the tests start and
// removed when they end, so the temporary files of test programs running side
// by side never meet. Register it once per program:
//
//   const auto* const kTmpDir = ::testing::AddGlobalTestEnvironment(
//       new platform::test::PrivateTmpDir("name_test"));

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform::test {

class PrivateTmpDir final : public ::testing::Environment {
public:
    // The folder is named `prefix` and a unique suffix.
    explicit PrivateTmpDir(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / (prefix_ + ".XXXXXX")).string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::string prefix_;
    std::string dir_;
};

} // namespace platform::test

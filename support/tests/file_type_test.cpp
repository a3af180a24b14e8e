#include "platform/files.h"
#include "support/file_type.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace support {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes header(const char* signature, unsigned char b8, unsigned char b9, std::size_t length = 14) {
    auto c = [](char ch) { return static_cast<unsigned char>(ch); };
    Bytes bytes = {c(signature[0]),
                   c(signature[1]),
                   c(signature[2]),
                   c(signature[3]),
                   0,
                   0,
                   0,
                   6,
                   b8,
                   b9,
                   0,
                   1};
    bytes.resize(length, 0);
    return bytes;
}

struct KindRow {
    const char* name;
    Bytes bytes;
    int kind;
};

const std::vector<KindRow>& kindRows() {
    static const std::vector<KindRow> rows = {
        {"midi format 0", header("MThd", 0, 0), kKindMidi0},
        {"midi format 1", header("MThd", 0, 1), kKindMidi1},
        {"midi format 2", header("MThd", 0, 2), kKindUnknown},
        {"midi format 256", header("MThd", 1, 0), kKindUnknown},
        {"midi format 1 long file", header("MThd", 0, 1, 100), kKindMidi1},
        {"score v30", header("CMPS", 30, 0), kKindScore},
        {"score v31", header("CMPS", 31, 0), kKindUnknown},
        {"score v0", header("CMPS", 0, 0), kKindScore},
        {"song v30", header("RLCD", 30, 0), kKindSong},
        {"song v31", header("RLCD", 31, 0), kKindUnknown},
        {"song version 0x011E", header("RLCD", 0x1E, 0x01), kKindUnknown},
        {"playlist v1", header("JKBX", 1, 0), kKindPlaylist},
        {"lower-case signature", header("mthd", 0, 0), kKindUnknown},
        {"RIFF wrapper", header("RIFF", 0, 0), kKindUnknown},
        {"13 bytes of a midi file", header("MThd", 0, 0, 13), kKindUnknown},
        {"empty", Bytes{}, kKindUnknown},
    };
    return rows;
}

class FileTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("sonavel-kind-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& name, const Bytes& bytes) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    std::filesystem::path dir_;
};

TEST_F(FileTypeTest, RecognisesKindsLeavesRecognisedFilesOpenAtStart) {
    for (const KindRow& row : kindRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FileKindOf(row.bytes.data(), static_cast<int>(row.bytes.size())), row.kind);
        const std::string path = write("f.bin", row.bytes);
        platform::OFSTRUCT of;
        const platform::HFILE file = platform::OpenFile(path.c_str(), of, platform::OF_READ);
        ASSERT_NE(file, platform::HFILE_ERROR);
        EXPECT_EQ(GETFILETYPE(file), row.kind);
        if (row.kind == kKindUnknown) {
            // The routine closed the handle already.
            EXPECT_EQ(platform::_lclose(file), platform::HFILE_ERROR);
        } else {
            EXPECT_EQ(platform::_llseek(file, 0, platform::FILE_CURRENT), 0);
            unsigned char first = 0;
            EXPECT_EQ(platform::_lread(file, &first, 1), 1u);
            EXPECT_EQ(first, row.bytes[0]);
            EXPECT_EQ(platform::_lclose(file), 0);
        }
    }
}

TEST_F(FileTypeTest, EveryShortLengthIsUnknown) {
    const Bytes full = header("MThd", 0, 0);
    for (std::size_t n = 0; n < 14; ++n) {
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(FileKindOf(cut.data(), static_cast<int>(n)), kKindUnknown) << n;
    }
    EXPECT_EQ(FileKindOf(nullptr, 14), kKindUnknown);
}

} // namespace
} // namespace support

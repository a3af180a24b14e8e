// The chunk walker under hostile chunk heads: lengths past the end, length 0,
// names nobody knows, heads one byte short, counts that do not match the file;
// in both byte orders. Each visited chunk's body is skipped by its length, as
// the readers skip what they do not read.

#include "formats/byte_cursor.h"
#include "formats/chunk_walker.h"
#include "platform/file_fault.h"
#include "platform/files.h"
#include "platform/message_numbers.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
Bytes name(const std::string& id) {
    return Bytes(id.begin(), id.end());
}
Bytes le(const std::string& id, std::uint32_t length, const Bytes& body = {}) {
    return name(id) + le32(length) + body;
}

struct Visited {
    std::string name;
    std::uint32_t length;
    std::uint32_t index;
    friend bool operator==(const Visited&, const Visited&) = default;
};

// Walks `count` chunks of `file` (a file head and chunks), skipping each body.
// Returns what was visited and the walk's final code.
std::pair<std::vector<Visited>, platform::WORD> walk(const Bytes& file, ByteOrder order) {
    ByteCursor in(file);
    FileHead head;
    EXPECT_TRUE(ReadFileHead(in, order, head));
    ChunkWalker chunks(in, order, head.chunkCount);
    std::vector<Visited> seen;
    ChunkHead chunk;
    while (chunks.next(chunk)) {
        seen.push_back(
            {std::string(chunk.name.begin(), chunk.name.end()), chunk.length, chunk.index});
        if (const platform::WORD err = chunks.skip(chunk.length); err != 0) {
            return {seen, err};
        }
    }
    EXPECT_FALSE(chunks.more());
    EXPECT_FALSE(chunks.next(chunk)) << "a finished walk stays finished";
    return {seen, chunks.error()};
}

TEST(ChunkWalker, HostileChunkHeads) {
    const auto head = [](std::uint16_t count) {
        const auto h = SuiteFileHead("RLCD", count);
        return Bytes(h.begin(), h.end());
    };
    struct Row {
        const char* what;
        Bytes file;
        std::vector<Visited> visited;
        platform::WORD code;
    } rows[] = {
        {"two chunks read in order",
         head(2) + le("RCTS", 3, {1, 2, 3}) + le("RCTR", 1, {9}),
         {{"RCTS", 3, 0}, {"RCTR", 1, 1}},
         0},
        {"no chunk at all", head(0) + le("RCTS", 3, {1, 2, 3}), {}, 0},
        {"length 0: the next head follows at once",
         head(3) + le("RCSE", 0) + le("RCSE", 0) + le("RCKS", 2, {5, 6}),
         {{"RCSE", 0, 0}, {"RCSE", 0, 1}, {"RCKS", 2, 2}},
         0},
        {"names nobody knows are walked like any other",
         head(2) + le("\x01\xFFzz", 1, {7}) + le("rcts", 0),
         {{"\x01\xFFzz", 1, 0}, {"rcts", 0, 1}},
         0},
        {"length past the end of the last chunk: the skip runs off the end",
         head(1) + le("RCTR", 1000, {1, 2}),
         {{"RCTR", 1000, 0}},
         0},
        {"length past the end with a chunk after it: that head is not there",
         head(2) + le("RCTR", 1000, {1, 2}) + le("RCTS", 0),
         {{"RCTR", 1000, 0}},
         msg::kFileError},
        {"length beyond any file position: the skip fails",
         head(2) + le("RCTR", 0xFFFFFFFF) + le("RCTS", 0),
         {{"RCTR", 0xFFFFFFFF, 0}},
         msg::kFileError},
        {"a head one byte short",
         head(2) + le("RCTS", 1, {4}) + Bytes{'R', 'C', 'T', 'E', 0, 0, 0},
         {{"RCTS", 1, 0}},
         msg::kFileError},
        {"more chunks counted than the file holds",
         head(5) + le("RCTS", 0),
         {{"RCTS", 0, 0}},
         msg::kFileError},
        {"fewer chunks counted than the file holds: the rest is never read",
         head(1) + le("RCTS", 0) + Bytes{0xDE, 0xAD},
         {{"RCTS", 0, 0}},
         0},
    };
    for (const Row& r : rows) {
        const auto [visited, code] = walk(r.file, ByteOrder::Little);
        EXPECT_EQ(visited, r.visited) << r.what;
        EXPECT_EQ(code, r.code) << r.what;
    }
}

// MIDI files count and measure their chunks big-endian.
TEST(ChunkWalker, BigEndianHeadsAndNames) {
    const Bytes file = Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96} + name("MTrk") +
                       be32(2) + Bytes{0xAA, 0xBB} + name("MTrk") + be32(0x01000000);
    ByteCursor in(file);
    FileHead head;
    ASSERT_TRUE(ReadFileHead(in, ByteOrder::Big, head));
    EXPECT_EQ(head.chunkCount, 2);
    ChunkWalker chunks(in, ByteOrder::Big, head.chunkCount);
    ChunkHead chunk;
    ASSERT_TRUE(chunks.next(chunk));
    EXPECT_TRUE(chunk.is("MTrk"));
    EXPECT_FALSE(chunk.is("MThd"));
    EXPECT_EQ(chunk.length, 2u);
    ASSERT_EQ(chunks.skip(chunk.length), 0);
    ASSERT_TRUE(chunks.next(chunk));
    EXPECT_EQ(chunk.length, 0x01000000u);
    EXPECT_EQ(chunk.index, 1u);
    EXPECT_FALSE(chunks.next(chunk));
    EXPECT_EQ(chunks.error(), 0);

    // A file head cut short is not a file head.
    ByteCursor shortIn(std::span<const std::uint8_t>(file.data(), kFileHeadBytes - 1));
    EXPECT_FALSE(ReadFileHead(shortIn, ByteOrder::Big, head));
}

TEST(ChunkWalker, NamesAreFourLettersExactly) {
    const std::uint8_t bytes[] = {'R', 'C', 'T', 'R', 'X'};
    EXPECT_TRUE(ChunkNameIs(bytes, "RCTR"));
    EXPECT_FALSE(ChunkNameIs(bytes, "RCTS"));
    EXPECT_FALSE(ChunkNameIs(bytes, "rctr"));
    EXPECT_FALSE(ChunkNameIs(bytes, "RCT"));
    EXPECT_FALSE(ChunkNameIs(bytes, "RCTRX"));
}

} // namespace
} // namespace formats

namespace formats {
namespace {

// The whole walk of a suite file: every counted chunk reaches the reader, the
// reader's number ends the walk at its chunk, a cut-off head is a file error.
TEST(WalkSuiteFile, HandsEveryChunkOnAndStopsAtTheFirstError) {
    const auto head = SuiteFileHead("RLCD", 3);
    const Bytes file = Bytes(head.begin(), head.end()) + le("AAAA", 2, {1, 2}) + le("BBBB", 0) +
                       le("CCCC", 1, {3});
    struct Row {
        const char* what;
        Bytes bytes;
        std::uint32_t failAt; // the chunk whose reader returns 12 (3: none)
        std::vector<std::string> seen;
        platform::WORD result;
    } rows[] = {
        {"every chunk read", file, 3, {"AAAA", "BBBB", "CCCC"}, 0},
        {"the reader's number ends the walk", file, 1, {"AAAA", "BBBB"}, msg::kSaveFailed},
        {"a chunk head cut short",
         Bytes(file.begin(), file.end() - 5),
         3,
         {"AAAA", "BBBB"},
         msg::kFileError},
        {"a file head cut short", Bytes(file.begin(), file.begin() + 13), 3, {}, msg::kFileError},
    };
    for (const Row& row : rows) {
        ByteCursor in(row.bytes);
        std::vector<std::string> seen;
        const platform::WORD result = WalkSuiteFile(in, "song file", [&](const ChunkHead& chunk) {
            seen.emplace_back(chunk.name.begin(), chunk.name.end());
            if (chunk.index == row.failAt) {
                return msg::kSaveFailed;
            }
            return in.skip(chunk.length) ? platform::WORD{0} : msg::kFileError;
        });
        EXPECT_EQ(seen, row.seen) << row.what;
        EXPECT_EQ(result, row.result) << row.what;
    }
}

// The detail line a 34 leaves: where the walk stood, the byte it reached and
// the file's size, whether the cursor reads bytes in memory or an open file.
TEST(WalkSuiteFile, AFileErrorLeavesWhatWasFoundAndWhere) {
    const auto head = SuiteFileHead("RLCD", 3);
    const Bytes file = Bytes(head.begin(), head.end()) + le("AAAA", 2, {1, 2}) + le("BBBB", 0) +
                       le("CCCC", 4, {3, 4, 5, 6});
    const std::string path = ::testing::TempDir() + "walk_fault_test.rcd";
    struct Row {
        const char* what;
        std::size_t length; // of the file, cut from `file`
        bool badValue;      // the reader of "CCCC" refuses what it read
        platform::WORD result;
        std::string detail;
    } rows[] = {
        {"a whole file", file.size(), false, 0, ""},
        {"a file head cut short", 13, false, msg::kFileError,
         "The song file ends inside its head (byte 13 of 13)."},
        {"a chunk head cut short", 14 + 10 + 3, false, msg::kFileError,
         "The song file ends inside the head of chunk 2 (byte 27 of 27)."},
        {"a chunk body cut short", file.size() - 1, false, msg::kFileError,
         "The song file ends inside chunk 3 (\"CCCC\") (byte 43 of 43)."},
        {"a value that cannot be used", file.size(), true, msg::kFileError,
         "The song file is damaged in chunk 3 (\"CCCC\") (byte 42 of 44)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(file.data(), 1, row.length, f), row.length);
            std::fclose(f);
        }
        platform::SetFileFaultDetail("left by an earlier read");
        const platform::HFILE h = platform::_lopen(path.c_str(), platform::OF_READ);
        ASSERT_NE(h, platform::HFILE_ERROR);
        std::vector<std::uint8_t> buffer(4);
        ByteCursor in(h, buffer);
        const platform::WORD result = WalkSuiteFile(in, "song file", [&](const ChunkHead& chunk) {
            if (chunk.is("CCCC") && row.badValue) {
                std::uint8_t b = 0;
                return in.next(b) && in.next(b) ? msg::kFileError : platform::WORD{1};
            }
            std::vector<std::uint8_t> body(chunk.length);
            return in.read(body.data(), body.size()) ? platform::WORD{0} : msg::kFileError;
        });
        platform::_lclose(h);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(platform::FileFaultDetail(), row.detail);
    }
    std::remove(path.c_str());
}

TEST(FileFaultLine, SaysWhetherTheFileEndedOrHeldABadValue) {
    const struct {
        std::uint64_t at, size;
        std::string line;
    } rows[] = {
        {700, 700, "The MIDI file ends inside track 2 (byte 700 of 700)."},
        {900, 700, "The MIDI file ends inside track 2 (byte 700 of 700)."}, // a skip went past
        {650, 700, "The MIDI file is damaged in track 2 (byte 650 of 700)."},
        {0, 0, "The MIDI file ends inside track 2 (byte 0 of 0)."},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(FileFaultLine("MIDI file", "track 2", r.at, r.size), r.line) << r.at;
    }
}

} // namespace
} // namespace formats

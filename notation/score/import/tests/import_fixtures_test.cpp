// MIDI files written by another program (abc2midi, from the .abc files beside
// them in data/) and song files written by the sequencer's own writer, imported
// and checked; and the command-line tool's import: convert, dump-score --check,
// and the sequencer's reading of the converted score.

#include "apps/sonavel/tests/tool_run.h"
#include "notation/score/files/score_file.h"
#include "notation/score/import/tests/import_test_builders.h"

#include <filesystem>
#include <fstream>

namespace notation::test {
namespace {

namespace fs = std::filesystem;
using sonavel_tool::test::runTool;
using sonavel_tool::test::ToolRun;

Bytes ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

fs::path Data(const char* name) {
    return fs::path(SONAVEL_IMPORT_DATA_DIR) / name;
}

using Fixtures = ImportTest;

TEST_F(Fixtures, EveryFixtureImportsConsistently) {
    for (const char* name : {"scale.mid", "waltz_ties.mid", "two_parts.mid"}) {
        SCOPED_TRACE(name);
        const Bytes file = ReadFile(Data(name));
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(Midi(file), 0);
        EXPECT_FALSE(notes.empty());
        ExpectConsistent(score, notes);
    }
}

TEST_F(Fixtures, WhatTheFixturesHold) {
    ASSERT_EQ(Midi(ReadFile(Data("scale.mid"))), 0);
    EXPECT_EQ(score.staffCount, 1u);
    EXPECT_EQ(score.staves[0].title(), "Scale");
    std::vector<int> keys;
    for (const Sym& s : Heads(score, 0)) {
        keys.push_back(s.entry.data1);
    }
    EXPECT_EQ(keys, (std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72, 72, 67, 60}));
    EXPECT_EQ(Tempos(score).at(0).count, 120);

    ASSERT_EQ(Midi(ReadFile(Data("waltz_ties.mid"))), 0);
    EXPECT_EQ(Bars(score).at(0).record.beats, 3);
    EXPECT_EQ(Keys(score, 0).at(0).key, 6); // F major
    EXPECT_EQ(Tempos(score).at(0).count, 96);
    // d tied over the bar line: one note of 360 ticks written as tied pieces.
    const auto heads = Heads(score, 0);
    const auto d = std::find_if(heads.begin(), heads.end(),
                                [](const Sym& s) { return s.time == 600 && s.entry.data1 == 74; });
    ASSERT_NE(d, heads.end());
    EXPECT_NE(d->entry.flags & kTiedToNext, 0u);

    ASSERT_EQ(Midi(ReadFile(Data("two_parts.mid"))), 0);
    EXPECT_EQ(score.staffCount, 2u);
    EXPECT_EQ(Bars(score).at(0).record.length, 360);
    const auto marks = Tempos(score);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].count, 90);
    EXPECT_EQ(marks[1].time, 720u);
    EXPECT_EQ(marks[1].count, 120);
}

// The tool: MIDI and song files into score files, the checks, and a converted
// score read back by the sequencer's import of scores.
TEST_F(Fixtures, TheToolConvertsChecksAndReadsBack) {
    const fs::path dir = tempDir.dir();
    const std::string mid = Data("waltz_ties.mid").string();
    const std::string cmp = (dir / "waltz.cmp").string();
    const std::string rcd = (dir / "waltz.rcd").string();
    const std::string back = (dir / "back.cmp").string();

    ToolRun r = runTool({"dump-score", mid, "--check"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    r = runTool({"convert", mid, cmp}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = runTool({"dump-score", cmp, "--check"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    // The score file holds what the import made (the tool's font widths
    // differ from the test's, so the notes are compared, not the bytes).
    ASSERT_EQ(Midi(ReadFile(mid)), 0);
    const auto imported = Heads(score, 0);
    ASSERT_EQ(LoadScoreFile(ReadFile(cmp), score), 0);
    const auto read = Heads(score, 0);
    ASSERT_EQ(read.size(), imported.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].time, imported[i].time);
        EXPECT_EQ(read[i].entry.data1, imported[i].entry.data1);
        EXPECT_EQ(read[i].entry.duration, imported[i].entry.duration);
        EXPECT_EQ(read[i].entry.flags, imported[i].entry.flags);
    }

    // A score into a song goes through the sequencer's import of scores.
    r = runTool({"dump-song", cmp}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"events\": ["), std::string::npos);
    r = runTool({"convert", cmp, rcd}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // And the song file into a score again.
    r = runTool({"convert", rcd, back}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = runTool({"dump-score", rcd, "--check"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    ASSERT_EQ(Song(ReadFile(rcd)), 0);
    ExpectConsistent(score, notes);
    EXPECT_EQ(Keys(score, 0).at(0).key, kCMajorKey); // keys are not taken over

    // Damaged input: message 34, nothing written.
    Bytes cut = ReadFile(mid);
    cut.resize(cut.size() / 2);
    {
        std::ofstream out(dir / "cut.mid", std::ios::binary);
        out.write(reinterpret_cast<const char*>(cut.data()),
                  static_cast<std::streamsize>(cut.size()));
    }
    r = runTool({"convert", (dir / "cut.mid").string(), (dir / "cut.cmp").string()}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("message 34"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "cut.cmp"));
    r = runTool({"dump-score", (dir / "cut.mid").string(), "--check"}, dir);
    EXPECT_EQ(r.status, 1);
    r = runTool({"dump-score", "--check"}, dir);
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.err.find("usage: sonavel dump-score FILE"), std::string::npos);
}

} // namespace
} // namespace notation::test

// The notation program's File Open takes the import as its importer.
#include "notation/score/files/score_commands.h"
static_assert(std::is_same_v<decltype(&notation::ImportScoreFile), notation::ScoreImporter>);

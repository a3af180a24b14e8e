// Runs the built `sonavel` tool on real files and checks what it prints and
// how it exits.

#include "apps/sonavel/tests/tool_run.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

using sonavel_tool::test::runTool;
using sonavel_tool::test::ToolRun;

Bytes header(const char* sig, unsigned char b8, unsigned char b9, std::size_t length = 14) {
    auto c = [](char ch) { return static_cast<unsigned char>(ch); };
    Bytes b = {c(sig[0]), c(sig[1]), c(sig[2]), c(sig[3]), 0, 0, 0, 6, b8, b9, 0, 1};
    b.resize(length, 0);
    return b;
}

class SonavelInfo : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sonavel-cli-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const Bytes& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return (dir_ / name).string();
    }

    fs::path dir_;
};

TEST_F(SonavelInfo, KindsExitStatusAndMessages) {
    struct Row {
        std::string name;
        Bytes bytes;
        int kind;
        int status;
    };
    std::vector<Row> rows = {
        {"f0.mid", header("MThd", 0, 0, 22), 0, 0},    {"f1.mid", header("MThd", 0, 1, 22), 1, 0},
        {"f2.mid", header("MThd", 0, 2, 22), -1, 2},   {"v30.rcd", header("RLCD", 30, 0, 40), 4, 0},
        {"v31.rcd", header("RLCD", 31, 0, 40), -1, 2}, {"v30.cmp", header("CMPS", 30, 0, 40), 3, 0},
        {"v31.cmp", header("CMPS", 31, 0, 40), -1, 2}, {"gig.jkb", header("JKBX", 1, 0, 40), 5, 0},
    };
    for (std::size_t n = 0; n <= 13; ++n) {
        rows.push_back({"short" + std::to_string(n), header("MThd", 0, 0, n), -1, 2});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = write(row.name, row.bytes);
        const ToolRun r = runTool({"info", path}, dir_);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "kind: " + std::to_string(row.kind));
        if (row.status == 2) {
            EXPECT_NE(r.err.find("This Type of File Not Yet Supported."), std::string::npos)
                << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST_F(SonavelInfo, FilesThatCannotBeOpened) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {(dir_ / "missing.mid").string(), "File Error # 2 !"},
        {(dir_ / "no-such-folder" / "x.mid").string(), "File Error # 3 !"},
        {dir_.string(), "File Error # 5 !"}, // a directory
    };
    for (const auto& [path, heading] : rows) {
        SCOPED_TRACE(path);
        const ToolRun r = runTool({"info", path}, dir_);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(heading + ": Unable to Open File " + path), std::string::npos)
            << r.err;
    }
}

TEST_F(SonavelInfo, UsageErrors) {
    EXPECT_EQ(runTool({}, dir_).status, 64);
    EXPECT_EQ(runTool({"info"}, dir_).status, 64);
    EXPECT_EQ(runTool({"frobnicate"}, dir_).status, 64);
    const ToolRun help = runTool({"help"}, dir_);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("info FILE"), std::string::npos);
}

// A build that is not installed, started with a new HOME and no SONAVEL_DATA_DIR:
// the first start copies its source tree's default K3.INI into the user's
// configuration folder and says so on standard error, once.
TEST_F(SonavelInfo, FirstStartCopiesTheDefaultSettings) {
    const std::string file = write("f0.mid", header("MThd", 0, 0, 22));
    const std::string defaults =
        sonavel_tool::test::ReadWholeFile(fs::path(SONAVEL_SOURCE_DATA_DIR) / "K3.INI");
    ASSERT_FALSE(defaults.empty());
    const fs::path home = dir_ / "home";
    struct Row {
        const char* what;
        std::string xdg; // "" leaves XDG_CONFIG_HOME unset
        fs::path copy;
    } rows[] = {
        {"the default configuration folder", "", home / ".config" / "sonavel" / "K3.INI"},
        {"XDG_CONFIG_HOME", (dir_ / "xdg").string(), dir_ / "xdg" / "sonavel" / "K3.INI"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(home);
        fs::remove_all(dir_ / "xdg");
        fs::create_directories(home);
        const std::string run =
            "cd " + home.string() + " && env -u SONAVEL_DATA_DIR -u SONAVEL_INI " +
            (row.xdg.empty() ? std::string("-u XDG_CONFIG_HOME") : "XDG_CONFIG_HOME=" + row.xdg) +
            " HOME=" + home.string() + " " + SONAVEL_TOOL + " info " + file + " >" +
            (dir_ / "out.txt").string() + " 2>" + (dir_ / "err.txt").string();
        ASSERT_EQ(std::system(run.c_str()), 0);
        EXPECT_EQ(sonavel_tool::test::ReadWholeFile(dir_ / "err.txt"),
                  "sonavel: no K3.INI was found; the default settings were copied to " +
                      row.copy.string() + "\n");
        EXPECT_EQ(sonavel_tool::test::ReadWholeFile(row.copy), defaults);
        // The next start finds the copy and says nothing.
        ASSERT_EQ(std::system(run.c_str()), 0);
        EXPECT_EQ(sonavel_tool::test::ReadWholeFile(dir_ / "err.txt"), "");
    }
}

// A damaged file: the tool prints the message's heading and number and the line
// that says what the reader found and where, for the sequencer's readers
// (dump-song) and the notation program's (dump-score).
TEST_F(SonavelInfo, ADamagedFileSaysWhatWasFoundAndWhere) {
    const fs::path source = SONAVEL_SOURCE_DIR;
    const struct {
        fs::path from;
        std::size_t keep; // bytes kept from the start
        const char* command;
        std::string line;
    } rows[] = {
        {source / "examples" / "minuet.mid", 300, "dump-song",
         "The MIDI file ends inside track 2 (byte 300 of 300)."},
        {source / "examples" / "minuet.mid", 300, "dump-score",
         "The MIDI file ends inside track 2 (byte 300 of 300)."},
        {source / "examples" / "minuet.mid", 20, "dump-song",
         "The MIDI file ends inside the head of chunk 1 (byte 20 of 20)."},
        {source / "fuzz" / "corpus" / "song" / "format0_basic.rcd", 150, "dump-song",
         "The song file ends inside chunk 5 (\"RCTR\") (byte 150 of 150)."},
        {source / "fuzz" / "corpus" / "song" / "format0_basic.rcd", 30, "dump-score",
         "The song file ends inside chunk 1 (\"RCTS\") (byte 30 of 30)."},
        {source / "fuzz" / "corpus" / "score" / "new_score.cmp", 600, "dump-score",
         "The score file ends inside chunk 7 (\"CPCL\") (byte 600 of 600)."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " " + r.from.filename().string() + " " +
                     std::to_string(r.keep));
        const std::string whole = sonavel_tool::test::ReadWholeFile(r.from);
        ASSERT_GT(whole.size(), r.keep);
        const std::string path = write("damaged" + r.from.extension().string(),
                                       Bytes(whole.begin(), whole.begin() + r.keep));
        const ToolRun run = runTool({r.command, path}, dir_);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "sonavel: message 34: File Error # 0 !: " + r.line + " (" + path + ")\n");
    }
}

} // namespace

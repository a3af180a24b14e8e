// File Open of the notation program with the importer plugged in: a MIDI file
// and a song file open as scores, named in the title and marked changed, and a
// damaged one leaves a new score behind its message.

#include "notation/score/model/list_invariants.h"
#include "notation/score/files/progress.h"
#include "notation/score/model/score.h"
#include "notation/score/files/score_commands.h"
#include "notation/score/import/score_import.h"
#include "notation/score/import/score_invariants.h"
#include "store/tests/store_test_support.h"
#include "support/file_type.h"
#include "support/message_box.h"
#include "support/scripted_message_port.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace notation {
namespace {

namespace fs = std::filesystem;

// Answers the open dialog with `next` once, then clears it, so a second open gets an empty choice
// rather than no choice; it declines every save dialog and records the title and any close for the
// tests.
class OneFilePort final : public ScoreCommandPort, public support::FileChoicePort {
public:
    std::optional<support::FileChoice> chooseFileToOpen(platform::HWND, int, int&) override {
        support::FileChoice f = next;
        next = {};
        return f;
    }
    std::optional<support::FileChoice> chooseFileToSave(platform::HWND, int, int&,
                                                        const std::string&) override {
        return std::nullopt;
    }
    void setTitle(const std::string& t) override { title = t; }
    void repaint() override {}
    void setVerticalScrollRange(int) override {}
    void showWaitCursor(bool) override {}
    void closeMainWindow() override { closed = true; }

    support::FileChoice next;
    std::string title;
    bool closed = false;
};

class OpenImportedScore : public ::testing::Test {
protected:
    // NewScore must succeed before the glyph widths are set; each width is made 11, and the
    // importer is plugged in so OpenScore can read MIDI files.
    void SetUp() override {
        ASSERT_TRUE(NewScore(score)) << score.lastError();
        for (std::size_t i = 0; i < score.glyphWidths.size(); ++i) {
            score.glyphWidths[i] = 11;
        }
        commands.setImporter(&ImportScoreFile);
    }

    store::test::PrivateTempDir tmp;
    Score score;
    support::ScriptedMessagePort messages;
    support::HeadlessHost host;
    Progress progress{host.progress()};
    OneFilePort port;
    // Members are built in declaration order, so score, port and progress exist before commands
    // takes them.
    ScoreCommands commands{score, host.withFiles(port), port, progress, 1};
};

TEST_F(OpenImportedScore, MidiFilesFromAnotherProgramOpenAsScores) {
    // abc2midi wrote these; the names are the window's title afterwards.
    for (const char* name : {"scale.mid", "two_parts.mid", "waltz_ties.mid"}) {
        SCOPED_TRACE(name);
        const fs::path file = fs::path(SONAVEL_IMPORT_DATA_DIR) / name;
        std::ifstream in(file, std::ios::binary);
        unsigned char header[support::kRecognitionBytes] = {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        // The kind is judged from the header alone; gcount limits it to the bytes actually read
        // when a file is shorter than kRecognitionBytes.
        const int kind = support::FileKindOf(header, static_cast<int>(in.gcount()));
        ASSERT_TRUE(kind == support::kKindMidi0 || kind == support::kKindMidi1);
        port.next = {kind, file.string()};
        // The first open starts from the unchanged new score, so nothing is asked; each later open
        // finds the previous import marked changed (checked below), so one prompt must appear and
        // is answered No.
        const bool changedBefore = score.unchanged == 0;
        if (changedBefore) {
            messages.answer(support::IDNO); // "Save changes?" No: the imported score is dropped
        }
        messages.shown.clear();
        commands.OpenScore();
        // Counts only the save prompt; a failed import would add a message and break this count.
        EXPECT_EQ(messages.shown.size(), changedBefore ? 1u : 0u);
        EXPECT_GE(score.staffCount, 1u);
        EXPECT_GT(score.scoreLength, 0u);
        // An imported score has no file of its own, so it must stay marked changed.
        EXPECT_EQ(score.unchanged, 0) << "leaving must ask to save";
        EXPECT_NE(port.title.find(name), std::string::npos) << port.title;
        ScoreViolations violations;
        EXPECT_TRUE(CheckScoreRules(score, violations));
        EXPECT_TRUE(violations.empty()) << violations.lines.front();
        EXPECT_TRUE(CheckScore(score));
    }
}

TEST_F(OpenImportedScore, ACutFileGivesItsMessageAndANewScore) {
    const fs::path whole = fs::path(SONAVEL_IMPORT_DATA_DIR) / "two_parts.mid";
    // The damaged copy goes in the test's private temporary directory, not beside the shared data
    // files.
    const fs::path cut = fs::path(tmp.dir()) / "cut.mid";
    {
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream out(cut, std::ios::binary);
        // Keeping only the first half of the bytes leaves a valid header but truncated track data,
        // so the file is recognised and then fails while being read.
        out << bytes.substr(0, bytes.size() / 2);
    }
    port.next = {support::kKindMidi1, cut.string()};
    commands.OpenScore();
    ASSERT_EQ(messages.shown.size(), 1u);
    // One staff means NewScore ran again after the failure, rather than a partial import being
    // left behind.
    EXPECT_EQ(score.staffCount, 1u) << "a new score stands after the failure";
    EXPECT_FALSE(port.closed);
}

} // namespace
} // namespace notation

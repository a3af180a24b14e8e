// `sonavel play`, run as a program: a MIDI file played to its end through the
// real driver into the capture device on the virtual clock.

#include "drivers/tests/driver_rig.h"
#include "sequencer/files/midi_file.h"
#include "sequencer/model/track_ops.h"
#include "sequencer/transport/tests/transport_test_rig.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace sequencer::test {
namespace {

namespace fs = std::filesystem;

// Runs the sonavel command-line tool as a child process through the shell and checks its exit
// status and what it writes. RunTool points the driver directory at the built drivers and the data
// directory at a folder that is never created. It throws away standard output and sends standard
// error to a file that the test reads. A full offline play of an example MIDI file must send,
// between MIDI Start and Stop, one note-on and one release for each sounding note that the
// sequencer's own reader finds in that file. A file that cannot be opened exits 1 with its
// message, and usage errors exit 64.
int RunTool(const std::string& arguments, const fs::path& err) {
    // SONAVEL_DATA_DIR names no folder: no default K3.INI is copied anywhere.
    const std::string command =
        std::string("SONAVEL_DRIVER_DIR=") + drivers::testing::BuildDriverDir() +
        " SONAVEL_DATA_DIR=" + (err.parent_path() / "no-data").string() + " " + SONAVEL_TOOL + " " +
        arguments + " >/dev/null 2>" + err.string();
    const int status = std::system(command.c_str());
    // A child ended by a signal yields -1, which matches none of the expected statuses 0, 1 or 64.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PlayTool, PlaysEveryNoteOfAMidiFileAndExits0) {
    drivers::testing::ScratchDir scratch;
    const std::string midi = std::string(SONAVEL_SOURCE_DIR) + "/examples/minuet.mid";
    const fs::path capture = scratch / "capture.log";
    ASSERT_EQ(RunTool("play " + midi +
                          " --driver K3_MULTI.DLL --offline --out capture:" + capture.string(),
                      scratch / "err.txt"),
              0);

    // The notes the sequencer reads from the file.
    store::PageStore store{store::kSongStoreParams};
    Song song{store};
    ASSERT_TRUE(store.Create());
    std::ifstream in(midi, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(ReadMidiFile(bytes, song), 0);
    std::size_t notes = 0;
    for (int t = 0; t < kTrackCount; ++t) {
        TrackReader reader(song, t);
        EventRecord e;
        while (reader.Next(e)) {
            // Adds 1 for each note event with nonzero velocity, so velocity-0 note records are not
            // counted.
            notes += e.kind == kNoteKind && e.data2 != 0;
        }
    }
    // Deleted before the assertion below, which would return early and leave the store behind.
    store.DeleteStore();
    ASSERT_GT(notes, 0u);

    const auto lines = WhilePlaying(drivers::testing::ReadCapture(capture));
    EXPECT_EQ(NoteOns(lines).size(), notes);
    EXPECT_EQ(Releases(lines).size(), notes);
}

TEST(PlayTool, AFileThatCannotBeOpenedExits1WithTheMessage) {
    drivers::testing::ScratchDir scratch;
    EXPECT_EQ(
        RunTool("play " + (scratch / "missing.mid").string() + " --driver K3_MULTI.DLL --offline",
                scratch / "err.txt"),
        1);
    std::ifstream err(scratch / "err.txt");
    const std::string text{std::istreambuf_iterator<char>(err), {}};
    EXPECT_NE(text.find("Unable to Open File"), std::string::npos) << text;
}

TEST(PlayTool, UsageErrorsExit64) {
    drivers::testing::ScratchDir scratch;
    EXPECT_EQ(RunTool("play", scratch / "err.txt"), 64);
    // a.mid does not exist, yet these exit 64 rather than 1: the bad option is rejected before any
    // file is opened.
    EXPECT_EQ(RunTool("play a.mid --seconds 0", scratch / "err.txt"), 64);
    EXPECT_EQ(RunTool("play a.mid --out nowhere:x", scratch / "err.txt"), 64);
}

} // namespace
} // namespace sequencer::test

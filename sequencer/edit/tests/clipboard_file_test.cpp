// The clipboard block and the sequencer clipboard file: their layouts, and the
// file's life from the first Copy to the program's end.

#include "platform/clipboard.h"
#include "platform/files.h"
#include "sequencer/edit/clipboard_file.h"
#include "sequencer/edit/clipboard_file_reader.h"
#include "sequencer/edit/edit_ops.h"
#include "sequencer/model/tests/song_test_support.h"
#include "support/scripted_message_port.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace sequencer {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ClipboardBlockTest, OffsetThenZeroTerminatedPath) {
    // The offset is stored least significant byte first, so 0x01020304 becomes 04 03 02 01,
    // followed by the path and a single zero byte.
    const auto block = EncodeClipboardBlock(0x01020304, "/t/RCC-1-2.TMP");
    std::vector<std::uint8_t> expect{0x04, 0x03, 0x02, 0x01};
    for (char c : std::string("/t/RCC-1-2.TMP")) {
        expect.push_back(static_cast<std::uint8_t>(c));
    }
    expect.push_back(0);
    EXPECT_EQ(block, expect);
    const auto back = DecodeClipboardBlock(block);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->clipboardOffset, 0x01020304u);
    EXPECT_EQ(back->path, "/t/RCC-1-2.TMP");

    // Bytes after the zero are ignored; malformed blocks give nothing.
    auto padded = block;
    padded.push_back('x');
    EXPECT_EQ(DecodeClipboardBlock(padded)->path, "/t/RCC-1-2.TMP");
    // An empty block, an offset alone, an empty path, and a path with no terminating zero must all
    // be rejected.
    const std::vector<std::vector<std::uint8_t>> bad{
        {},
        {1, 2, 3, 4},
        {1, 2, 3, 4, 0},
        {1, 2, 3, 4, 'a'},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(DecodeClipboardBlock(b).has_value()) << b.size();
    }
    // A 5000-character path is rejected as too long even though it is terminated.
    std::vector<std::uint8_t> huge(4 + 5000, 'a');
    huge.push_back(0);
    EXPECT_FALSE(DecodeClipboardBlock(huge).has_value());
}

TEST(ClipboardBlockTest, NotationEntryFieldsAndTheNotesTheyGive) {
    // Only the bytes set below are non-zero, and the expectations that follow fix which offsets
    // the decoder reads for each field.
    std::uint8_t e[36] = {};
    e[2] = 0x78; // delta 120
    e[8] = 0x3C; // aux 60
    e[18] = 0x00;
    e[19] = 0x02; // flags 0x200
    e[24] = 0xF0; // duration 240
    // The event takes time 500 from the call and 240 from the duration field. Its status, channel,
    // key and velocity come from bytes 26, 29, 27 and 28.
    e[26] = 0x90;
    e[27] = 62;
    e[28] = 90;
    e[29] = 9;
    e[32] = 14; // drawLength
    const NotationClipEntry entry = DecodeNotationEntry(e);
    EXPECT_EQ(entry.delta, 120u);
    EXPECT_EQ(entry.aux, 60u);
    EXPECT_EQ(entry.flags, 0x200u);
    EXPECT_EQ(entry.duration, 240u);
    EXPECT_EQ(entry.drawLength, 14u);
    EventRecord ev;
    ASSERT_TRUE(EventFromNotationEntry(entry, 500, ev));
    EXPECT_EQ(ev, (EventRecord{500, 240, 0x90, 9, 62, 90}));

    struct Row {
        std::uint32_t flags;
        std::uint8_t status;
        std::uint8_t key;
        bool note;
        std::uint8_t played;
    };
    // Flag 0x200 marks an entry as sounding, and 0x2000 (continuing a tie) suppresses it. 0x400000
    // raises the key an octave and 0x800000 lowers it, clamped to 0-127: key 62 becomes 74 or 50,
    // 120 becomes 127, and 7 becomes 0.
    const std::vector<Row> rows{
        {0x200, 0x90, 62, true, 62},
        {0x000, 0x90, 62, false, 0},          // not sounding
        {0x200 | 0x2000, 0x90, 62, false, 0}, // continues a tie
        {0x200 | 0x1000, 0x90, 62, true, 62}, // starts a tie
        {0x200 | 0x400000, 0x90, 62, true, 74},
        {0x200 | 0x400000, 0x90, 120, true, 127},
        {0x200 | 0x800000, 0x90, 62, true, 50},
        {0x200 | 0x800000, 0x90, 7, true, 0},
        {0x200, 0x80, 62, false, 0}, // a rest marked sounding is no event
        {0x200, 0xB0, 7, true, 7},   // a sounding controller
    };
    for (const Row& r : rows) {
        NotationClipEntry x = entry;
        x.flags = r.flags;
        x.status = r.status;
        x.data1 = r.key;
        EventRecord out;
        // The test checks only whether an event results and, when one does, its key.
        EXPECT_EQ(EventFromNotationEntry(x, 0, out), r.note) << std::hex << r.flags;
        if (r.note) {
            EXPECT_EQ(out.data1, r.played) << std::hex << r.flags;
        }
    }
}

class ClipboardFileTest : public test::SongTest {
protected:
    support::ScriptedMessagePort messages;
    platform::LocalClipboard clipboard;
};

TEST_F(ClipboardFileTest, FirstCopyNamesTheFileLaterOnesReuseAndTruncateIt) {
    for (std::uint32_t i = 0; i < 10; ++i) {
        // Creates ten notes at times 0, 100, ..., 900; the page is released before the copy.
        ASSERT_TRUE(InsertEvent(song, 0, EventRecord{i * 100, 10, kNoteKind, 0, 60, 60}));
    }
    store.ReleasePage();
    SequencerClipboard clip(clipboard);
    EXPECT_EQ(clip.path(), "");
    EditRange all;
    // A to time of kAllBits selects every event.
    all.toTime = kAllBits;
    CutCopyEvents(song, 0, false, EditScope::FromRange(all), clip, 1);
    const std::string path = clip.path();
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(platform::TempFolder()));
    EXPECT_EQ(fs::path(path).filename().string().substr(0, 4), "RCC-");
    // Ten events at 12 bytes each make 120 bytes.
    EXPECT_EQ(FileBytes(path).size(), 120u);
    EXPECT_TRUE(platform::IsClipboardFilePath(path));

    EditRange two;
    two.fromTime = 100;
    two.toTime = 200;
    // A range of 100 to 200 inclusive picks the events at 100 and 200, and the file is cut down to
    // their 24 bytes.
    CutCopyEvents(song, 0, false, EditScope::FromRange(two), clip, 1);
    EXPECT_EQ(clip.path(), path);
    const auto bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 24u);
    // The backward walk writes the later event first.
    EXPECT_EQ(DecodeEvent(&bytes[0]).time, 200u);
    EXPECT_EQ(DecodeEvent(&bytes[12]).time, 100u);

    // What the owner renders for a reader.
    const auto block = clipboard.GetData(platform::CF_DSPTEXT);
    ASSERT_TRUE(block.has_value());
    // The clipboard holds offset 0 and the file's path, which FindClipSource recognises as the
    // sequencer's own.
    EXPECT_EQ(*block, EncodeClipboardBlock(0, path));
    const auto source = FindClipSource(clipboard);
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->origin, ClipOrigin::Sequencer);
    EXPECT_EQ(source->path, path);
}

TEST_F(ClipboardFileTest, TheFileGoesWhenTheProgramEnds) {
    ASSERT_TRUE(InsertEvent(song, 0, EventRecord{0, 10, kNoteKind, 0, 60, 60}));
    store.ReleasePage();
    std::string owning;
    {
        SequencerClipboard clip(clipboard);
        // A default range runs from 0 to 0, which still includes the event at time 0.
        CutCopyEvents(song, 0, false, EditScope::FromRange(EditRange{}), clip, 1);
        owning = clip.path();
        ASSERT_TRUE(fs::exists(owning));
    }
    EXPECT_FALSE(fs::exists(owning)) << "render-all deletes it";
    EXPECT_FALSE(clipboard.IsFormatAvailable(platform::CF_DSPTEXT));
    EXPECT_EQ(clipboard.OwnerClass(), "");
}

TEST_F(ClipboardFileTest, AFileThatCannotBeCreatedIsMessage15) {
    ASSERT_TRUE(InsertEvent(song, 0, EventRecord{0, 10, kNoteKind, 0, 60, 60}));
    store.ReleasePage();
    SequencerClipboard clip(clipboard);
    // Makes the next open of an RCC- file fail, so the clipboard file cannot be created.
    platform::InjectFileFault("RCC-", platform::FileOp::Open, 1);
    EXPECT_EQ(CutCopyEvents(song, 0, true, EditScope::FromRange(EditRange{}), clip, 1),
              EditOutcome::Failed);
    platform::ClearFileFaults();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "Unable to Open a Temporary File necesarry for this routine.");
    // Cut is requested here, yet the event stays because the file failure comes before any
    // removal.
    EXPECT_EQ(song.tracks[0].eventCount(), 1u) << "nothing is cut";
}

TEST_F(ClipboardFileTest, AShortWriteIsMessage30AndKeepsWhatWasCut) {
    for (std::uint32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(InsertEvent(song, 0, EventRecord{i * 10, 10, kNoteKind, 0, 60, 60}));
    }
    store.ReleasePage();
    SequencerClipboard clip(clipboard);
    // The third record's write comes short.
    platform::InjectFileFault("RCC-", platform::FileOp::Write, 1, platform::FaultKind::Short,
                              platform::dos::kDiskFull, 2);
    EditRange all;
    all.toTime = kAllBits;
    EXPECT_EQ(CutCopyEvents(song, 0, true, EditScope::FromRange(all), clip, 1),
              EditOutcome::Failed);
    platform::ClearFileFaults();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Write Error in the ClipBoard File");
    // Each event is cut only after its record is written, so five events minus the two written
    // leave three. Because the walk goes backward, the two removed are the ones at 40 and 30.
    EXPECT_EQ(song.tracks[0].eventCount(), 3u) << "the two events written were cut";
    // The partial cut must still leave the track's structure consistent.
    EXPECT_TRUE(test::checkInvariants(song, 0));
}

} // namespace
} // namespace sequencer

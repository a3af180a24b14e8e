// Cut, Copy and Paste through the in-process clipboard: our own file, the
// notation program's file built byte by byte, repeats and alignment, the
// clipboard emptied by another program, and blocks naming files a paste must
// not open.

#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/le_bytes.h"
#include "sequencer/edit/clipboard_file.h"
#include "sequencer/edit/edit_ops.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/model/time_format.h"
#include "support/scripted_message_port.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace sequencer {
namespace {

namespace fs = std::filesystem;
using test::Events;

// Builds a note with velocity 80; data1 is the key.
EventRecord N(std::uint32_t t, std::uint32_t d, std::uint8_t key, std::uint8_t ch = 0) {
    return EventRecord{t, d, kNoteKind, ch, key, 80};
}

// Reads the whole file as raw bytes.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes consecutive kEventSize records in file order; a trailing piece shorter than one record
// is ignored.
std::vector<EventRecord> FileEvents(const std::string& path) {
    const auto bytes = FileBytes(path);
    std::vector<EventRecord> out;
    for (std::size_t at = 0; at + kEventSize <= bytes.size(); at += kEventSize) {
        out.push_back(DecodeEvent(&bytes[at]));
    }
    return out;
}

// Replaces the file's contents, creating the file if needed.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Another program's window on the clipboard, rendering whatever block it
// likes: the notation program, or something that only claims a class.
class OtherProgram final : public platform::ClipboardOwner {
public:
    // cls is the window class the paste sees; offset and path go into every block rendered.
    OtherProgram(std::string cls, std::uint32_t offset, std::string path)
        : class_(std::move(cls)), offset_(offset), path_(std::move(path)) {}
    std::string_view windowClass() const override { return class_; }
    // Renders the same block whatever format is asked for.
    std::optional<std::vector<std::uint8_t>> renderFormat(platform::UINT) override {
        return EncodeClipboardBlock(offset_, path_);
    }
    void destroyClipboard() override {}
    void renderAllFormats() override {}

private:
    std::string class_;
    std::uint32_t offset_;
    std::string path_;
};

// Track 0 is the source, and pastes go to track 1 by default. clip writes our own clipboard file;
// clipboard is the local clipboard a paste reads from.
class EditClipboardTest : public test::SongTest {
protected:
    void Put(const std::vector<EventRecord>& events, int track = 0) {
        for (const EventRecord& e : events) {
            ASSERT_TRUE(InsertEvent(song, track, e));
        }
        store.ReleasePage();
    }
    // Builds a scope from times only, with both ends inclusive.
    static EditScope Range(std::uint32_t from, std::uint32_t to) {
        EditRange r;
        r.fromTime = from;
        r.toTime = to;
        return EditScope::FromRange(r);
    }
    // Converts measure, beat and tick through ParseTime, failing the test if the time is rejected,
    // then releases the store's page. In the default song, 5:1:0 is 1920.
    std::uint32_t Time(std::uint32_t measure, std::uint32_t beat, std::uint32_t tick) {
        std::uint32_t t = 0;
        EXPECT_TRUE(ParseTime(song, measure, beat, tick, t));
        store.ReleasePage();
        return t;
    }
    // Copy and Cut differ only in the cut flag; both write clip's file.
    EditOutcome Copy(const EditScope& scope, int track = 0) {
        return CutCopyEvents(song, track, false, scope, clip, 1);
    }
    EditOutcome Cut(const EditScope& scope, int track = 0) {
        return CutCopyEvents(song, track, true, scope, clip, 1);
    }
    // Reads from clipboard rather than clip, so a block announced by another program goes through
    // the same path as our own.
    EditOutcome Paste(std::uint32_t at, std::uint32_t repeats = 1, bool align = false,
                      int track = 1) {
        return PasteEvents(song, track, at, repeats, align, clipboard, 1);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& v : messages.shown) {
            out.push_back(v.text);
        }
        return out;
    }

    support::ScriptedMessagePort messages;
    platform::LocalClipboard clipboard;
    SequencerClipboard clip{clipboard};
};

TEST_F(EditClipboardTest, CopiedRangeLandsOnThePasteTime) {
    // Range 0001:001:000 to 0002:001:000 (both ends in), first event at 30.
    Put({N(30, 60, 60), N(200, 60, 62), N(480, 60, 64), N(600, 60, 65)});
    // Time(1,1,0) is 0 and Time(2,1,0) is 480, so 30, 200 and 480 are copied and 600 is not. The
    // offset is the first copied time minus the range start.
    EXPECT_EQ(Copy(Range(Time(1, 1, 0), Time(2, 1, 0))), EditOutcome::Changed);
    EXPECT_EQ(clip.clipboardOffset(), 30u);
    EXPECT_EQ(FileEvents(clip.path()),
              (std::vector<EventRecord>{N(480, 60, 64), N(200, 60, 62), N(30, 60, 60)}))
        << "latest first";
    EXPECT_EQ(Events(song, 0).size(), 4u) << "Copy leaves the track alone";

    // Each event keeps its distance from the range start: 1920 + 30, 1920 + 200 and 1920 + 480.
    EXPECT_EQ(Paste(Time(5, 1, 0)), EditOutcome::Changed);
    EXPECT_EQ(Events(song, 1),
              (std::vector<EventRecord>{N(1950, 60, 60), N(2120, 60, 62), N(2400, 60, 64)}));
    EXPECT_TRUE(test::checkInvariants(song, 1));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EditClipboardTest, CutRemovesExactlyWhatCopyWrites) {
    std::vector<EventRecord> events;
    for (std::uint32_t i = 0; i < 200; ++i) {
        // Every third event is a control, channels cycle 0 to 3, and data1 runs 40 to 89, so both
        // filters split the events.
        events.push_back(EventRecord{i * 10, 5, (i % 3 == 0) ? kControlKind : kNoteKind,
                                     static_cast<std::uint8_t>(i % 4),
                                     static_cast<std::uint8_t>(40 + i % 50), 70});
    }
    Put(events);
    EditRange r;
    r.fromTime = 105;
    r.toTime = 1500;
    // The one-based channel 2 keeps events stored on channel 1, and notes below 50 are dropped.
    r.channel = 2;
    r.lowestNote = 50;
    r.UpdateFilterActive();
    const EditScope scope = EditScope::FromRange(r);

    // Copy first, then Cut the same scope: the two must write the same records, and the Cut must
    // remove exactly those.
    Copy(scope);
    const auto copied = FileEvents(clip.path());
    const std::string path = clip.path();
    Cut(scope);
    EXPECT_EQ(clip.path(), path) << "later Cuts and Copies reuse the name";
    const auto cut = FileEvents(clip.path());
    EXPECT_EQ(cut, copied);
    ASSERT_FALSE(cut.empty());

    std::vector<EventRecord> kept;
    std::vector<EventRecord> removed;
    // The expected split applies the inclusive range ends and IsSelected with the
    // Cut/Copy/Quantize rule to the original events.
    for (const auto& e : events) {
        (e.time >= 105 && e.time <= 1500 && IsSelected(e, r, EditRule::CutCopyQuantize) ? removed
                                                                                        : kept)
            .push_back(e);
    }
    // Everything not selected stays, in its original order.
    EXPECT_EQ(Events(song, 0), kept);
    std::vector<EventRecord> latestFirst(removed.rbegin(), removed.rend());
    EXPECT_EQ(cut, latestFirst);
    // The offset counts from the range start, 105, not from 0.
    EXPECT_EQ(clip.clipboardOffset(), removed.front().time - 105);
    EXPECT_TRUE(test::checkInvariants(song, 0));
}

TEST_F(EditClipboardTest, RepeatsFollowEachOtherOrAlignOnMeasures) {
    // The range 0..479 holds notes at 0 (120 long) and 240 (100 long): a
    // repeat ends 340 ticks after it starts.
    Put({N(0, 120, 60), N(240, 100, 62)});
    // 0..479 catches both notes; the earliest is at 0, so the offset is 0.
    Copy(Range(0, 479));

    // Without alignment, each repeat starts one tick after the previous one ends: 960 + 340 + 1 =
    // 1301, then 1301 + 341 = 1642.
    Paste(960, 3, false, 1);
    const std::vector<std::uint32_t> plain{960, 1200, 1301, 1541, 1642, 1882};
    // Collects event times only, in track order.
    auto times = [](const std::vector<EventRecord>& events) {
        std::vector<std::uint32_t> out;
        for (const auto& e : events) {
            out.push_back(e.time);
        }
        return out;
    };
    EXPECT_EQ(times(Events(song, 1)), plain);

    // With alignment, each repeat starts on the first measure start after the previous one ends:
    // 1300 moves to 1440, and 1780 to 1920.
    Paste(960, 3, true, 2);
    const std::vector<std::uint32_t> aligned{960, 1200, 1440, 1680, 1920, 2160};
    EXPECT_EQ(times(Events(song, 2)), aligned);

    // A repeat ending exactly on a measure start: the next one starts there.
    Put({N(0, 480, 70)}, 3);
    Copy(Range(0, 0), 3);
    // This repeat ends at 480, which is itself a measure start, so the second copy starts at 480
    // rather than 960.
    Paste(0, 2, true, 4);
    EXPECT_EQ(times(Events(song, 4)), (std::vector<std::uint32_t>{0, 480}));

    // Zero repeats still reports Changed, although nothing lands on track 5.
    EXPECT_EQ(Paste(960, 0, false, 5), EditOutcome::Changed);
    EXPECT_TRUE(Events(song, 5).empty()) << "no repeats, nothing pasted";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EditClipboardTest, EventListSelectionPutsItsEarliestEventOnThePasteTime) {
    Put({N(100, 10, 60), N(250, 10, 61), N(300, 10, 62)});
    // Ordinals 1 and 2 are the notes at 250 and 300. The earliest selected event sets offset 0, so
    // 250 lands on 1000 and 300 on 1050.
    Copy(EditScope::FromSelection({1, 2}));
    EXPECT_EQ(clip.clipboardOffset(), 0u);
    Paste(1000);
    EXPECT_EQ(Events(song, 1), (std::vector<EventRecord>{N(1000, 10, 61), N(1050, 10, 62)}));
}

TEST_F(EditClipboardTest, EmptyCopyPastesNothing) {
    Put({N(100, 10, 60)});
    // No event lies in 200..300, so the file is written empty; pasting three repeats adds nothing
    // and shows no message.
    Copy(Range(200, 300));
    EXPECT_EQ(FileBytes(clip.path()).size(), 0u);
    Paste(0, 3);
    EXPECT_TRUE(Events(song, 1).empty());
    EXPECT_TRUE(messages.shown.empty());
}

// ---- The notation program's clipboard file ----------------------------------------

struct Symbol {
    // delta is the gap in ticks after the previous symbol in time order. For the earliest symbol
    // it matches the block's offset, which puts that symbol on the paste time.
    std::uint32_t delta;
    std::uint16_t aux;
    std::uint32_t flags;
    std::uint16_t duration;
    std::uint8_t status, data1, data2, channel;
    // The number of draw-list bytes written ahead of this symbol's entry.
    std::uint16_t drawLength;
};

// One record: the DrawList bytes, then the 36-byte entry.
void AppendRecord(std::vector<std::uint8_t>& file, const Symbol& s) {
    // Filler bytes stand for the draw list, placed before the entry they belong to.
    for (std::uint16_t i = 0; i < s.drawLength; ++i) {
        file.push_back(static_cast<std::uint8_t>(0xD0 + i % 16));
    }
    // Fields are written little-endian at fixed offsets in a zeroed 36-byte entry; no expected
    // note depends on the labelled constants.
    std::uint8_t e[36] = {};
    platform::StoreLE16(e + 0, 1); // kind
    platform::StoreLE32(e + 2, s.delta);
    platform::StoreLE16(e + 6, 0xFFFF); // dx
    platform::StoreLE16(e + 8, s.aux);
    platform::StoreLE16(e + 10, 0x2222); // y
    platform::StoreLE32(e + 18, s.flags);
    e[22] = 4; // line
    platform::StoreLE16(e + 24, s.duration);
    e[26] = s.status;
    e[27] = s.data1;
    e[28] = s.data2;
    e[29] = s.channel;
    platform::StoreLE16(e + 30, 1); // itemCount
    platform::StoreLE16(e + 32, s.drawLength);
    platform::StoreLE16(e + 34, 0x1234); // drawOffset
    file.insert(file.end(), e, e + 36);
}

TEST_F(EditClipboardTest, NotationFileIsReadBackwardsIntoNotes) {
    // In time order; the file holds them latest first.
    const std::vector<Symbol> symbols{
        {40, 120, 0x200, 120, 0x90, 60, 80, 1, 8},              // earliest: delta = offset
        {0, 120, 0x200 | 0x400000, 120, 0x90, 64, 81, 1, 0},    // chord note, octave up
        {120, 120, 0x0, 0, 0x80, 0, 0, 0, 6},                   // rest
        {120, 120, 0x200 | 0x1000, 240, 0x90, 67, 82, 2, 10},   // tied to the next
        {120, 120, 0x200 | 0x2000, 0, 0x90, 67, 82, 2, 10},     // tied from the previous
        {120, 120, 0x200 | 0x800000, 60, 0x90, 5, 83, 15, 250}, // octave down, held at 0
        {0, 0, 0x200 | 0x400000, 60, 0x90, 120, 84, 3, 0},      // octave up, held at 127
    };
    std::vector<std::uint8_t> file;
    // Appended latest first, matching the order the file holds them in.
    for (auto it = symbols.rbegin(); it != symbols.rend(); ++it) {
        AppendRecord(file, *it);
    }
    std::string path;
    ASSERT_NE(platform::GetTempFileName("CPC", 0, path), 0u);
    WriteBytes(path, file);
    // The SV30COMP class makes the paste read the file as a notation file. Offset 40 equals the
    // first symbol's delta.
    OtherProgram notation("SV30COMP", 40, path);
    clipboard.Announce(notation, platform::CF_DSPTEXT);

    EXPECT_EQ(Paste(1000, 2), EditOutcome::Changed);
    const std::vector<EventRecord> once{
        EventRecord{1000, 120, 0x90, 1, 60, 80}, EventRecord{1000, 120, 0x90, 1, 76, 81},
        EventRecord{1240, 240, 0x90, 2, 67, 82}, EventRecord{1480, 60, 0x90, 15, 0, 83},
        EventRecord{1480, 60, 0x90, 3, 127, 84},
    };
    // The repeat ends where its last symbol ends (1480 + 120): the second
    // starts one tick later.
    std::vector<EventRecord> expect = once;
    for (EventRecord e : once) {
        // 601 is 1601 - 1000, the second repeat's start minus the first's.
        e.time += 601;
        expect.push_back(e);
    }
    EXPECT_EQ(Events(song, 1), expect);
    EXPECT_TRUE(messages.shown.empty());
    fs::remove(path);
}

TEST_F(EditClipboardTest, DamagedFilesStopThePasteWithTheirMessage) {
    std::string cpc;
    ASSERT_NE(platform::GetTempFileName("CPC", 0, cpc), 0u);
    std::string rcc;
    ASSERT_NE(platform::GetTempFileName("RCC", 0, rcc), 0u);
    struct Row {
        const char* what;
        const char* cls;
        std::string path;
        std::vector<std::uint8_t> bytes;
        bool create;
        std::string text;
        std::size_t pasted;
    };
    // This leaves a 136-byte file whose entry still claims 200 draw-list bytes, more than the 100
    // that remain before it.
    std::vector<std::uint8_t> longDrawList;
    AppendRecord(longDrawList, Symbol{0, 10, 0x200, 10, 0x90, 60, 60, 0, 200}); // 236 bytes
    longDrawList.erase(longDrawList.begin(), longDrawList.begin() + 100);
    // 13 bytes with kNoteKind at byte 8. The row expects one event pasted before the read error,
    // so events read before a failure stay on the track.
    std::vector<std::uint8_t> oneAndABit(13, 0);
    oneAndABit[8] = kNoteKind;
    // SV30COMP rows use a CPC temporary name and SV30REEL rows an RCC name; the file-gone path is
    // never written.
    const std::vector<Row> rows{
        {"DrawList reaching before the file", "SV30COMP", cpc, longDrawList, true,
         "Seek Error in the ClipBoard File", 0},
        {"entry cut short", "SV30COMP", cpc, std::vector<std::uint8_t>(20, 0), true,
         "Seek Error in the ClipBoard File", 0},
        {"record cut short", "SV30REEL", rcc, oneAndABit, true, "Read Error in the ClipBoard File",
         1},
        {"file gone",
         "SV30REEL",
         platform::TempFolder() + "/RCC-99999-1.TMP",
         {},
         false,
         "Unable to Open the ClipBoard File",
         0},
    };
    // Each row pastes into a fresh track, starting at 10, so its pasted count is its own.
    int track = 10;
    for (const Row& r : rows) {
        if (r.create) {
            WriteBytes(r.path, r.bytes);
        }
        OtherProgram owner(r.cls, 0, r.path);
        clipboard.Announce(owner, platform::CF_DSPTEXT);
        messages.shown.clear();
        // Each row expects Failed and exactly its one message text.
        EXPECT_EQ(Paste(0, 1, false, track), EditOutcome::Failed) << r.what;
        EXPECT_EQ(Texts(), (std::vector<std::string>{r.text})) << r.what;
        EXPECT_EQ(Events(song, track).size(), r.pasted) << r.what;
        // Emptied after each row so the next announce starts from a clear clipboard.
        clipboard.Empty();
        ++track;
    }
}

// ---- Emptied clipboard, foreign owners, and blocks a paste must ignore ------------

TEST_F(EditClipboardTest, AnotherProgramEmptyingTheClipboardDeletesTheFile) {
    Put({N(0, 10, 60)});
    Copy(Range(0, 0));
    const std::string path = clip.path();
    ASSERT_TRUE(fs::exists(path));
    // Emptying the clipboard deletes our file and forgets its name, so the paste that follows
    // finds nothing and returns Unchanged.
    clipboard.Empty();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(clip.path(), "");
    EXPECT_EQ(Paste(0), EditOutcome::Unchanged);
    EXPECT_TRUE(Events(song, 1).empty());

    // The next Copy starts with a new name.
    Copy(Range(0, 0));
    EXPECT_NE(clip.path(), "");
    EXPECT_TRUE(fs::exists(clip.path()));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EditClipboardTest, ForeignOwnersAndBadBlocksAreIgnored) {
    Put({N(0, 10, 60)});
    Copy(Range(0, 0));
    const std::string ours = clip.path();

    // A copy of our file under names the hardening refuses.
    std::string rct;
    ASSERT_NE(platform::GetTempFileName("RCT", 0, rct), 0u);
    fs::copy_file(ours, rct, fs::copy_options::overwrite_existing);
    // The same file name as ours, one folder up from the temporary folder.
    const std::string outside =
        (fs::path(platform::TempFolder()).parent_path() / fs::path(ours).filename()).string();
    fs::copy_file(ours, outside, fs::copy_options::overwrite_existing);
    // A name inside the temporary folder that points at our file.
    const std::string link = platform::TempFolder() + "/RCC-1-77.TMP";
    fs::create_symlink(ours, link);

    struct Row {
        const char* what;
        const char* cls;
        std::string path;
    };
    // Each owner is refused: a window class the paste does not read, a path outside the temporary
    // folder or with another prefix, a symbolic link, a path through .., and a relative name.
    const std::vector<Row> rows{
        {"another program's window", "Notepad", ours},
        {"/etc/passwd", "SV30REEL", "/etc/passwd"},
        {"outside the temporary folder", "SV30REEL", outside},
        {"another prefix", "SV30REEL", rct},
        {"a link", "SV30REEL", link},
        {"through ..", "SV30COMP",
         platform::TempFolder() + "/../" + fs::path(platform::TempFolder()).filename().string() +
             "/" + fs::path(ours).filename().string()},
        {"relative", "SV30REEL", fs::path(ours).filename().string()},
    };
    for (const Row& r : rows) {
        OtherProgram owner(r.cls, 0, r.path);
        clipboard.Announce(owner, platform::CF_DSPTEXT);
        // A refused block pastes nothing and returns Unchanged; the final check confirms no row
        // showed a message.
        EXPECT_EQ(Paste(0), EditOutcome::Unchanged) << r.what;
        EXPECT_TRUE(Events(song, 1).empty()) << r.what;
        clipboard.Empty();
    }
    // Malformed blocks: no zero, an empty path.
    clipboard.SetForeignData("SV30REEL", platform::CF_DSPTEXT, {1, 2, 3, 4, 'a', 'b'});
    EXPECT_EQ(Paste(0), EditOutcome::Unchanged);
    clipboard.SetForeignData("SV30REEL", platform::CF_DSPTEXT, {1, 2, 3, 4, 0});
    EXPECT_EQ(Paste(0), EditOutcome::Unchanged);
    EXPECT_TRUE(messages.shown.empty());
    fs::remove(outside);
}

} // namespace
} // namespace sequencer

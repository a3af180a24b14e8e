// The clipboard readers on arbitrary bytes. Whatever program owns the
// clipboard supplies the block, and whatever sits in the file it names is read
// by a Paste, so both are outside input:
//
//   (a) the bytes as a clipboard block, offered by an owner of either editor's
//       class or another one: FindClipSource must accept a path only directly
//       inside the temporary folder, named with the "RCC" or "CPC" prefix, and
//       only when nothing or a regular file of this user is there. A Paste
//       then runs on whatever was accepted;
//   (b) the bytes as the content of a sequencer clipboard file and of a
//       notation clipboard file: SequencerClipReader and NotationClipReader
//       read them, and a Paste puts them into a small song. With one repeat the
//       pasted events are compared with what the file's layout says they must
//       be; with any count the track must stay whole.
//
// Input: byte 0 chooses the block owner's class (bits 0-1), alignment (bit 2),
// the repeat count 0-3 (bits 3-4) and the paste time (bits 5-7); byte 1 chooses
// the clipboardOffset of the blocks of (b); the rest is the block of (a) and
// the file content of (b). A block path that starts with "$TMP" has those four
// characters replaced by the temporary folder, so that names inside it can be
// reached. The folder holds planted traps under acceptable names: a folder, a
// link to a real clipboard file and a FIFO (which would hang a reader that
// opened it), besides a regular sequencer and notation clipboard file.

#include "formats/clipboard_layout.h"
#include "formats/score_layout.h"
#include "formats/song_layout.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "platform/le_bytes.h"
#include "platform/message_numbers.h"
#include "sequencer/edit/clipboard_file.h"
#include "sequencer/edit/clipboard_file_reader.h"
#include "sequencer/edit/edit_ops.h"
#include "sequencer/model/song.h"
#include "sequencer/model/track_ops.h"
#include "store/mem_notify.h"
#include "store/page_store.h"
#include "support/error_handler.h"
#include "support/scripted_message_port.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using formats::score::kSymbolEntrySize;
using formats::song::EventRecord;
using formats::song::kAllBits;
using formats::song::kEventSize;
using sequencer::ClipOrigin;
namespace score = formats::score;
using Bytes = std::vector<std::uint8_t>;

constexpr int kTrack = 0;
constexpr std::array<std::string_view, 4> kOwnerClasses = {"SV30REEL", "SV30COMP", "SV30NOTE", ""};
constexpr std::array<std::uint32_t, 8> kPasteTimes = {
    0, 7, 479, 1920, 0x7FFFFFFFu, 0xFFFFFF00u, 0xFFFFFFFEu, 0xFFFFFFFFu};
constexpr std::array<std::uint32_t, 8> kOffsets = {
    0, 7, 120, 0xFFFF, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFF00u, 0xFFFFFFFFu};

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    check(out.good());
}

std::string MessageText(platform::WORD number) {
    return support::BuildMessage(0, number, 0).text;
}

// A temporary folder of this process's own, the song over its store, the
// in-process clipboard and the message boxes, made once.
struct Harness {
    std::filesystem::path ownTmp;
    std::string folder; // TempFolder() inside ownTmp
    std::string ourFile, notationFile;
    store::PageStore songStore{store::kSongStoreParams};
    sequencer::Song song{songStore};
    platform::LocalClipboard clipboard;
    support::ScriptedMessagePort boxes;

    Harness() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "sonavel-clipfuzz-XXXXXX").string();
        check(::mkdtemp(templ.data()) != nullptr);
        ownTmp = templ;
        check(::setenv("TMPDIR", templ.c_str(), 1) == 0);
        folder = platform::TempFolder();
        check(!folder.empty());
        check(platform::GetTempFileName(formats::clip::kSequencerPrefix, 0, ourFile) != 0);
        check(platform::GetTempFileName(formats::clip::kNotationPrefix, 0, notationFile) != 0);

        // Regular files of both kinds under fixed acceptable names.
        Bytes ours(3 * kEventSize);
        for (std::uint32_t i = 0; i < 3; ++i) {
            formats::song::EncodeEvent(ours.data() + (2 - i) * kEventSize,
                                       EventRecord{i * 120 + 7, 100, formats::song::kNoteKind, 0,
                                                   static_cast<std::uint8_t>(60 + i), 64});
        }
        WriteFile(folder + "/RCC-1-3.TMP", ours.data(), ours.size());
        Bytes notation(4 + kSymbolEntrySize, 0);
        std::uint8_t* entry = notation.data() + 4;
        platform::StoreLE32(entry + score::kSymbolDelta, 30);
        platform::StoreLE16(entry + score::kSymbolAux, 120);
        platform::StoreLE32(entry + score::kSymbolFlags, score::kSounding);
        platform::StoreLE16(entry + score::kSymbolDuration, 110);
        entry[score::kSymbolStatus] = score::kNoteStatus;
        entry[score::kSymbolData1] = 64;
        entry[score::kSymbolData2] = 80;
        platform::StoreLE16(entry + score::kSymbolDrawLength, 4);
        WriteFile(folder + "/CPC-1-4.TMP", notation.data(), notation.size());
        // Traps: acceptable names that are no regular files.
        std::filesystem::create_directory(folder + "/RCC-1-1.TMP");
        std::filesystem::create_symlink(folder + "/RCC-1-3.TMP", folder + "/CPC-1-2.TMP");
        check(::mkfifo((folder + "/RCC-1-5.TMP").c_str(), 0600) == 0);
        std::filesystem::create_directory(folder + "/sub");
        WriteFile(folder + "/sub/RCC-1-6.TMP", ours.data(), ours.size());

        platform::GlobalNotify(store::R3MEMNOTIFYPROC);
        check(songStore.Create() && sequencer::NewSong(song));
        songStore.ReleasePage();
    }
    ~Harness() {
        songStore.ReleasePage();
        songStore.DeleteStore();
        std::error_code ignored;
        std::filesystem::remove_all(ownTmp, ignored);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // The track's events, checked whole: the chain holds eventCount events in
    // time order.
    std::vector<EventRecord> Track() {
        std::vector<EventRecord> out;
        sequencer::TrackReader reader(song, kTrack);
        EventRecord e;
        while (reader.Next(e)) {
            check(out.empty() || e.time >= out.back().time);
            out.push_back(e);
        }
        check(!reader.failed());
        check(out.size() == song.tracks[kTrack].eventCount());
        songStore.ReleasePage();
        return out;
    }
};

// What FindClipSource may accept, decided here on its own: a path directly
// inside the temporary folder, its name "RCC-" or "CPC-" ... ".TMP", and there
// either nothing or a regular file of this user.
bool Acceptable(const Harness& h, const std::string& path) {
    if (path.size() <= h.folder.size() + 1 || path.compare(0, h.folder.size(), h.folder) != 0 ||
        path[h.folder.size()] != '/') {
        return false;
    }
    const std::string_view name = std::string_view(path).substr(h.folder.size() + 1);
    if (name.find('/') != std::string_view::npos || name == "." || name == ".." ||
        !name.ends_with(".TMP") || (!name.starts_with("RCC-") && !name.starts_with("CPC-"))) {
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

struct Paste {
    std::uint32_t time = 0;
    std::uint32_t repeats = 0;
    bool align = false;
};

// Runs a Paste into the emptied track and checks what every Paste must leave:
// one box exactly when it failed, and a whole track.
std::vector<EventRecord> RunPaste(Harness& h, const Paste& p, sequencer::EditOutcome& outcome) {
    check(sequencer::EraseTrack(h.song, kTrack));
    h.songStore.ReleasePage();
    h.boxes.shown.clear();
    outcome = sequencer::PasteEvents(h.song, kTrack, p.time, p.repeats, p.align, h.clipboard, 0);
    check(outcome != sequencer::EditOutcome::Cancelled);
    check(h.boxes.shown.size() == (outcome == sequencer::EditOutcome::Failed ? 1u : 0u));
    return h.Track();
}

std::vector<std::uint32_t> Times(const std::vector<EventRecord>& events) {
    std::vector<std::uint32_t> out;
    for (const EventRecord& e : events) {
        out.push_back(e.time);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// (a) The bytes as the block on the clipboard.
void FuzzBlock(Harness& h, std::string_view ownerClass, const Paste& paste,
               const std::uint8_t* data, std::size_t size) {
    Bytes block(data, data + size);
    if (block.size() >= 8 &&
        std::string_view(reinterpret_cast<const char*>(&block[4]), 4) == "$TMP") {
        block.erase(block.begin() + 4, block.begin() + 8);
        block.insert(block.begin() + 4, h.folder.begin(), h.folder.end());
    }
    const auto decoded = formats::clip::DecodeClipboardBlock(block);
    if (decoded) {
        // The block's layout both ways.
        const Bytes again =
            formats::clip::EncodeClipboardBlock(decoded->clipboardOffset, decoded->path);
        check(again.size() <= block.size() &&
              std::equal(again.begin(), again.end(), block.begin()));
    }
    h.clipboard.SetForeignData(ownerClass, platform::CF_DSPTEXT, block);
    const auto source = sequencer::FindClipSource(h.clipboard);
    if (source) {
        check(ownerClass == "SV30REEL" || ownerClass == "SV30COMP");
        check(source->origin ==
              (ownerClass == "SV30REEL" ? ClipOrigin::Sequencer : ClipOrigin::Notation));
        check(decoded && source->path == decoded->path &&
              source->clipboardOffset == decoded->clipboardOffset);
        check(Acceptable(h, source->path));
    }
    sequencer::EditOutcome outcome{};
    const auto events = RunPaste(h, paste, outcome);
    if (!source) {
        check(outcome == sequencer::EditOutcome::Unchanged && events.empty());
    }
}

// (b1) The bytes as our own clipboard file.
void FuzzOurFile(Harness& h, std::uint32_t offset, const Paste& paste, const std::uint8_t* data,
                 std::size_t size) {
    WriteFile(h.ourFile, data, size);
    h.clipboard.SetForeignData("SV30REEL", platform::CF_DSPTEXT,
                               formats::clip::EncodeClipboardBlock(offset, h.ourFile));
    const auto source = sequencer::FindClipSource(h.clipboard);
    check(source && source->origin == ClipOrigin::Sequencer && source->clipboardOffset == offset);

    const std::size_t records = size / kEventSize;
    const bool cut = size % kEventSize != 0;
    {
        sequencer::ClipFile file;
        check(file.Open(h.ourFile) && file.size() == size);
        sequencer::SequencerClipReader reader(file);
        check(reader.empty() == (size < kEventSize));
        EventRecord e;
        const platform::WORD earliest = reader.ReadEarliest(e);
        check(earliest == (size < kEventSize ? msg::kClipSeek : 0));
        if (earliest == 0) {
            check(e == formats::song::DecodeEvent(data + size - kEventSize));
        }
        check(reader.Rewind() == 0);
        std::size_t n = 0;
        while (reader.Next(e)) {
            check(n < records && e == formats::song::DecodeEvent(data + n * kEventSize));
            ++n;
        }
        check(n == records);
        check(reader.error() == (cut ? msg::kClipRead : 0));
    }

    sequencer::EditOutcome outcome{};
    const auto events = RunPaste(h, paste, outcome);
    if (size < kEventSize || paste.repeats == 0) {
        check(outcome == sequencer::EditOutcome::Changed && events.empty());
        return;
    }
    if (cut) {
        check(outcome == sequencer::EditOutcome::Failed &&
              h.boxes.shown[0].text == MessageText(msg::kClipRead));
    } else {
        check(outcome == sequencer::EditOutcome::Changed);
    }
    check(events.size() <= std::size_t{paste.repeats} * records);
    if (paste.repeats != 1) {
        return;
    }
    // One repeat: every record shifted so that the earliest lands on
    // time + offset, those outside 0..kAllBits left out.
    const std::int64_t shift = std::int64_t{paste.time} + offset -
                               formats::song::DecodeEvent(data + size - kEventSize).time;
    std::vector<EventRecord> expected;
    for (std::size_t i = 0; i < records; ++i) {
        EventRecord e = formats::song::DecodeEvent(data + i * kEventSize);
        const std::int64_t t = std::int64_t{e.time} + shift;
        if (t >= 0 && t <= std::int64_t{kAllBits}) {
            e.time = static_cast<std::uint32_t>(t);
            expected.push_back(e);
        }
    }
    check(Times(events) == Times(expected));
}

// (b2) The bytes as the notation program's clipboard file.
void FuzzNotationFile(Harness& h, std::uint32_t offset, const Paste& paste,
                      const std::uint8_t* data, std::size_t size) {
    WriteFile(h.notationFile, data, size);
    h.clipboard.SetForeignData("SV30COMP", platform::CF_DSPTEXT,
                               formats::clip::EncodeClipboardBlock(offset, h.notationFile));

    // The records as the layout defines them, walked from the end: an entry's
    // 36 bytes end where the record ends, its DrawList lies before them.
    std::vector<sequencer::NotationClipEntry> entries;
    platform::WORD layoutError = 0;
    for (std::size_t at = size; at > 0;) {
        if (at < kSymbolEntrySize) {
            layoutError = msg::kClipSeek;
            break;
        }
        const std::uint8_t* b = data + at - kSymbolEntrySize;
        const sequencer::NotationClipEntry e = sequencer::DecodeNotationEntry(b);
        if (std::size_t{kSymbolEntrySize} + e.drawLength > at) {
            layoutError = msg::kClipSeek;
            break;
        }
        entries.push_back(e);
        at -= kSymbolEntrySize + e.drawLength;
    }
    {
        sequencer::ClipFile file;
        check(file.Open(h.notationFile));
        sequencer::NotationClipReader reader(file);
        sequencer::NotationClipEntry e;
        std::size_t n = 0;
        while (reader.Previous(e)) {
            check(n < entries.size());
            check(e.delta == entries[n].delta && e.aux == entries[n].aux &&
                  e.flags == entries[n].flags && e.drawLength == entries[n].drawLength &&
                  e.status == entries[n].status);
            ++n;
        }
        check(n == entries.size() && reader.error() == layoutError);
    }

    sequencer::EditOutcome outcome{};
    const auto events = RunPaste(h, paste, outcome);
    for (const EventRecord& e : events) {
        check(e.kind >= formats::song::kNoteKind && e.kind <= formats::song::kPitchWheelKind &&
              (e.kind & 0x0F) == 0);
        check(e.channel <= 15 && e.data1 <= 127 && e.data2 <= 127);
    }
    if (size == 0 || paste.repeats == 0) {
        check(outcome == sequencer::EditOutcome::Changed && events.empty());
        return;
    }
    if (layoutError != 0) {
        check(outcome == sequencer::EditOutcome::Failed &&
              h.boxes.shown[0].text == MessageText(layoutError));
    } else {
        check(outcome == sequencer::EditOutcome::Changed);
    }
    check(events.size() <= std::size_t{paste.repeats} * entries.size());
    if (paste.repeats != 1) {
        return;
    }
    // One repeat: the running time starts at time - offset and adds each
    // delta; sounding entries not tied from the previous note give events.
    std::vector<EventRecord> expected;
    std::int64_t running = std::int64_t{paste.time} - offset;
    for (const auto& e : entries) {
        running += e.delta;
        if (running < 0 || running > std::int64_t{kAllBits}) {
            continue;
        }
        EventRecord event;
        if (sequencer::EventFromNotationEntry(e, static_cast<std::uint32_t>(running), event)) {
            check(event.time == running && event.duration == e.duration && event.kind == e.status);
            expected.push_back(event);
        }
    }
    check(Times(events) == Times(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness h;
    if (size < 2) {
        return 0;
    }
    const std::uint8_t control = data[0];
    const std::uint8_t pick = data[1];
    const Paste paste{kPasteTimes[control >> 5], static_cast<std::uint32_t>((control >> 3) & 3),
                      (control & 4) != 0};
    const std::uint32_t offset = kOffsets[pick & 7] + (pick >> 3);
    data += 2;
    size -= 2;
    FuzzBlock(h, kOwnerClasses[control & 3], paste, data, size);
    FuzzOurFile(h, offset, paste, data, size);
    FuzzNotationFile(h, offset, paste, data, size);
    return 0;
}

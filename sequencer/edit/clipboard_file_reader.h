#pragma once
// Reading what a Paste finds: the clipboard block, where it comes from, and the
// clipboard file it names, either ours (EventRecords, latest first) or the
// notation program's (SymbolEntry records, each after its DrawList, latest
// first, read backwards from the end).
//
// The block comes from whichever program owns the clipboard, so the file it
// names is opened only when platform::IsClipboardFilePath accepts it, and the
// opened file must still be the very file that was checked.
//
// Threads: the program thread only.

#include "formats/score_layout.h"
#include "platform/clipboard.h"
#include "platform/win_types.h"
#include "sequencer/model/event_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sequencer {

enum class ClipOrigin { Sequencer, Notation };

// A block worth pasting from.
struct ClipSource {
    ClipOrigin origin = ClipOrigin::Sequencer;
    std::uint32_t clipboardOffset = 0;
    std::string path;
};

// Steps 2 and 3 of Paste up to opening: nullopt when the clipboard holds no
// format 0x81, its owner's class is neither "SV30REEL" nor "SV30COMP", the block
// is malformed, or the path it names is not an acceptable clipboard file.
std::optional<ClipSource> FindClipSource(platform::Clipboard& clipboard);

// A clipboard file opened read-only for one Paste.
class ClipFile {
public:
    ClipFile() = default;
    ~ClipFile() { Close(); }
    ClipFile(const ClipFile&) = delete;
    ClipFile& operator=(const ClipFile&) = delete;

    // Opens `path` read-only; false (error 32) when it cannot be opened or is no
    // longer the regular file that was checked (replaced meanwhile).
    bool Open(const std::string& path);
    void Close();
    platform::HFILE handle() const { return file_; }
    // Bytes in the file when it was opened.
    std::uint32_t size() const { return size_; }

private:
    platform::HFILE file_ = 0;
    std::uint32_t size_ = 0;
};

// Our file, read front to back after a look at its last record.
class SequencerClipReader {
public:
    explicit SequencerClipReader(const ClipFile& file) : file_(file) {}
    // Whether the file holds no record at all (an empty Copy).
    bool empty() const { return file_.size() < kEventSize; }
    // Seeks 12 bytes before the end and reads the earliest event. 0, or 29
    // (seek) or 31 (short read).
    platform::WORD ReadEarliest(EventRecord& event);
    // Back to the first record: 0 or 29.
    platform::WORD Rewind();
    // The next record in file order; false at the end of the file (error() 0)
    // or on a short read (error() 31).
    bool Next(EventRecord& event);
    platform::WORD error() const { return error_; }

private:
    const ClipFile& file_;
    std::uint8_t buffer_[kEventSize * kEventsPerPage] = {};
    std::uint32_t buffered_ = 0;
    std::uint32_t used_ = 0;
    bool atEnd_ = false;
    platform::WORD error_ = 0;
};

// The fields of a notation SymbolEntry (formats/score_layout.h) that a paste
// reads.
struct NotationClipEntry {
    std::uint32_t delta = 0;
    std::uint16_t aux = 0;
    std::uint32_t flags = 0;
    std::uint16_t duration = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t midiChannel = 0;
    std::uint16_t drawLength = 0;
};
using formats::score::kSymbolEntrySize;
inline constexpr std::uint32_t kClipSounding = formats::score::kSounding;
inline constexpr std::uint32_t kClipTiedFromPrevious = formats::score::kTiedFromPrevious;
inline constexpr std::uint32_t kClipOctaveUp = formats::score::kOctaveUp;
inline constexpr std::uint32_t kClipOctaveDown = formats::score::kOctaveDown;

NotationClipEntry DecodeNotationEntry(const std::uint8_t* bytes);

// The event an entry gives at `time`, or false when it gives none: only
// sounding entries that do not continue a tie are notes. Octave up raises
// data1 by 12 (at most 127), octave down lowers it by 12 (at least 0). An
// entry whose status is none of the sequencer's event kinds gives none;
// channel and data bytes are kept within 0-15 and 0-127.
bool EventFromNotationEntry(const NotationClipEntry& entry, std::uint32_t time, EventRecord& event);

// The notation program's file, read from its end towards its start.
class NotationClipReader {
public:
    explicit NotationClipReader(const ClipFile& file) : file_(file), position_(file.size()) {}
    // Back to the end of the file.
    void Rewind() { position_ = file_.size(); }
    // The record before the current place: seek back 36 bytes, read the entry,
    // then step back over it and its DrawList. False at the start of the file
    // (error() 0), or on a failure: 29 when a seek would land before the start
    // of the file or fails, 31 on a short read.
    bool Previous(NotationClipEntry& entry);
    platform::WORD error() const { return error_; }

private:
    const ClipFile& file_;
    std::uint32_t position_;
    platform::WORD error_ = 0;
};

} // namespace sequencer

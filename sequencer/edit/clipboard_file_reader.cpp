/*
 * Finds a block worth pasting and reads the clipboard file it names, either the sequencer's event
 * records or the notation program's entries. FindClipSource takes a block only from the two known
 * owner classes and only with a path IsClipboardFilePath accepts. ClipFile opens that path
 * read-only after checking that it is a regular file and that the open file is the checked one.
 * Both readers move the shared ClipFile handle's position themselves, and each keeps its first
 * error until reset.
 */
#include "sequencer/edit/clipboard_file_reader.h"

#include "platform/files.h"
#include "platform/le_bytes.h"
#include "platform/message_numbers.h"
#include "sequencer/edit/clipboard_file.h"

#include <algorithm>
#include <sys/stat.h>

namespace sequencer {

std::optional<ClipSource> FindClipSource(platform::Clipboard& clipboard) {
    if (!clipboard.IsFormatAvailable(platform::CF_DSPTEXT)) {
        return std::nullopt;
    }
    // The owner's window class decides how the file will be read; a block from any other owner is
    // ignored even if it carries the format.
    const std::string owner = clipboard.OwnerClass();
    ClipOrigin origin;
    if (owner == platform::kSequencerWindowClass) {
        origin = ClipOrigin::Sequencer;
    } else if (owner == platform::kNotationWindowClass) {
        origin = ClipOrigin::Notation;
    } else {
        return std::nullopt;
    }
    const auto bytes = clipboard.GetData(platform::CF_DSPTEXT);
    if (!bytes) {
        return std::nullopt;
    }
    auto block = DecodeClipboardBlock(*bytes);
    // The block comes from another program, so a malformed block or an unaccepted path gives
    // nothing to open.
    if (!block || !platform::IsClipboardFilePath(block->path)) {
        return std::nullopt;
    }
    return ClipSource{origin, block->clipboardOffset, std::move(block->path)};
}

// ---- ClipFile ---------------------------------------------------------------------

bool ClipFile::Open(const std::string& path) {
    Close();
    struct stat checked {};
    // lstat does not follow links, so a symbolic link at the path fails S_ISREG and is refused.
    if (::lstat(path.c_str(), &checked) != 0 || !S_ISREG(checked.st_mode)) {
        return false;
    }
    platform::OFSTRUCT of;
    const platform::HFILE file = platform::OpenFile(path.c_str(), of, platform::OF_READ);
    if (file == platform::HFILE_ERROR) {
        return false;
    }
    // The name may have been swapped for something else between the check and
    // the open (a link, another file): what is open must be what was checked.
    struct stat opened {};
    // Sizes above 0x7FFFFFFF are refused so size_ fits the signed LONG offsets used when seeking.
    if (::fstat(file, &opened) != 0 || opened.st_dev != checked.st_dev ||
        opened.st_ino != checked.st_ino || !S_ISREG(opened.st_mode) ||
        opened.st_size > 0x7FFFFFFF) {
        platform::_lclose(file);
        return false;
    }
    file_ = file;
    size_ = static_cast<std::uint32_t>(opened.st_size);
    return true;
}

void ClipFile::Close() {
    if (file_ != 0) {
        platform::_lclose(file_);
        file_ = 0;
    }
}

// ---- SequencerClipReader ----------------------------------------------------------

platform::WORD SequencerClipReader::ReadEarliest(EventRecord& event) {
    // Example with 12-byte records: a 60-byte file gives at = 48, the last record, which holds the
    // earliest event since records run latest first; a file shorter than one record gives a
    // negative offset and kClipSeek.
    const auto at =
        static_cast<platform::LONG>(file_.size()) - static_cast<platform::LONG>(kEventSize);
    if (at < 0 || platform::_llseek(file_.handle(), at, platform::FILE_BEGIN) != at) {
        return error_ = msg::kClipSeek;
    }
    std::uint8_t record[kEventSize];
    if (platform::_lread(file_.handle(), record, kEventSize) != kEventSize) {
        return error_ = msg::kClipRead;
    }
    event = DecodeEvent(record);
    return 0;
}

platform::WORD SequencerClipReader::Rewind() {
    // Clearing buffer state and the kept error lets Next start again from the first record after
    // ReadEarliest has moved the file position.
    buffered_ = 0;
    used_ = 0;
    atEnd_ = false;
    error_ = 0;
    if (platform::_llseek(file_.handle(), 0, platform::FILE_BEGIN) != 0) {
        return error_ = msg::kClipSeek;
    }
    return 0;
}

bool SequencerClipReader::Next(EventRecord& event) {
    if (error_ != 0) {
        return false;
    }
    // Example with 12-byte records: a read of 30 bytes yields two records, then used_ 24 is below
    // buffered_ 30 with too few bytes left, which is kClipRead.
    if (used_ + kEventSize > buffered_) {
        if (used_ < buffered_) {
            // Bytes of a record cut short by the end of the file.
            error_ = msg::kClipRead;
            return false;
        }
        if (atEnd_) {
            return false;
        }
        const platform::UINT got = platform::_lread(file_.handle(), buffer_, sizeof buffer_);
        if (got == static_cast<platform::UINT>(platform::HFILE_ERROR)) {
            error_ = msg::kClipRead;
            return false;
        }
        // A read shorter than the buffer means the file is used up, so when this buffer runs out
        // Next returns false without reading again.
        atEnd_ = got < sizeof buffer_;
        buffered_ = got;
        used_ = 0;
        if (got == 0) {
            return false;
        }
        if (got < kEventSize) {
            error_ = msg::kClipRead;
            return false;
        }
    }
    event = DecodeEvent(buffer_ + used_);
    used_ += kEventSize;
    return true;
}

// ---- The notation program's file --------------------------------------------------

NotationClipEntry DecodeNotationEntry(const std::uint8_t* b) {
    namespace layout = formats::score;
    NotationClipEntry e;
    e.delta = platform::LoadLE32(b + layout::kSymbolDelta);
    e.aux = platform::LoadLE16(b + layout::kSymbolAux);
    e.flags = platform::LoadLE32(b + layout::kSymbolFlags);
    e.duration = platform::LoadLE16(b + layout::kSymbolDuration);
    e.status = b[layout::kSymbolStatus];
    e.data1 = b[layout::kSymbolData1];
    e.data2 = b[layout::kSymbolData2];
    e.midiChannel = b[layout::kSymbolChannel];
    e.drawLength = platform::LoadLE16(b + layout::kSymbolDrawLength);
    return e;
}

bool EventFromNotationEntry(const NotationClipEntry& entry, std::uint32_t time,
                            EventRecord& event) {
    // Entries that are not sounding, or that continue a tie from the entry before, give no event.
    if ((entry.flags & kClipSounding) == 0 || (entry.flags & kClipTiedFromPrevious) != 0) {
        return false;
    }
    switch (entry.status) {
    case kNoteKind:
    case kKeyPressureKind:
    case kControlKind:
    case kProgramKind:
    case kChannelPressureKind:
    case kPitchWheelKind:
        break;
    default:
        return false;
    }
    // Example: data1 120 with octave up gives min(132, 127) = 127; with both flags set, 60 rises
    // to 72 and drops back to 60.
    int key = entry.data1 & 0x7F;
    if ((entry.flags & kClipOctaveUp) != 0) {
        key = std::min(key + 12, 127);
    }
    if ((entry.flags & kClipOctaveDown) != 0) {
        key = std::max(key - 12, 0);
    }
    event.time = time;
    event.duration = entry.duration;
    event.kind = entry.status;
    event.channel = static_cast<std::uint8_t>(entry.midiChannel & 0x0F);
    event.data1 = static_cast<std::uint8_t>(key);
    event.data2 = static_cast<std::uint8_t>(entry.data2 & 0x7F);
    return true;
}

bool NotationClipReader::Previous(NotationClipEntry& entry) {
    if (error_ != 0 || position_ == 0) {
        return false;
    }
    // A position above zero but below one entry's size cannot hold a record, so it is a seek
    // error, not the start of the file.
    if (position_ < kSymbolEntrySize) {
        error_ = msg::kClipSeek;
        return false;
    }
    const auto at = static_cast<platform::LONG>(position_ - kSymbolEntrySize);
    if (platform::_llseek(file_.handle(), at, platform::FILE_BEGIN) != at) {
        error_ = msg::kClipSeek;
        return false;
    }
    std::uint8_t bytes[kSymbolEntrySize];
    if (platform::_lread(file_.handle(), bytes, kSymbolEntrySize) != kSymbolEntrySize) {
        error_ = msg::kClipRead;
        return false;
    }
    entry = DecodeNotationEntry(bytes);
    // Back over the entry and its DrawList: the start of this record.
    const std::uint32_t back = kSymbolEntrySize + entry.drawLength;
    // Example with 36-byte entries: position 100 and drawLength 20 move position_ to 44; a
    // DrawList reaching before the start would wrap position_, so it is a seek error.
    if (back > position_) {
        error_ = msg::kClipSeek;
        return false;
    }
    position_ -= back;
    return true;
}

} // namespace sequencer

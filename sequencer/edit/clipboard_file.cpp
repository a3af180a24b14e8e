/*
 * Writes the sequencer's clipboard file and keeps, renders and deletes it as clipboard owner.
 * ClipFileWriter encodes one event per Write into its open handle, counting records and keeping
 * the last time; SequencerClipboard holds one temporary path and an offset, renders both as the
 * CF_DSPTEXT block, and Forget deletes the file and clears them.
 */
#include "sequencer/edit/clipboard_file.h"

#include "platform/files.h"

namespace sequencer {

// ---- ClipFileWriter ---------------------------------------------------------------

bool ClipFileWriter::Open(const std::string& path) {
    // Closing first means reopening a writer never leaves the previous handle open.
    Close();
    platform::OFSTRUCT of;
    const platform::HFILE file =
        platform::OpenFile(path.c_str(), of, platform::OF_CREATE | platform::OF_READWRITE);
    if (file == platform::HFILE_ERROR) {
        return false;
    }
    file_ = file;
    count_ = 0;
    lastTime_ = 0;
    return true;
}

bool ClipFileWriter::Write(const EventRecord& event) {
    std::uint8_t record[kEventSize];
    EncodeEvent(record, event);
    // A closed writer (handle 0) or a short write fails before count and time change, so count()
    // covers only records written in full.
    if (file_ == 0 || platform::_lwrite(file_, record, kEventSize) != kEventSize) {
        return false;
    }
    ++count_;
    lastTime_ = event.time;
    return true;
}

void ClipFileWriter::Close() {
    if (file_ != 0) {
        platform::_lclose(file_);
        file_ = 0;
    }
}

// ---- SequencerClipboard -----------------------------------------------------------

SequencerClipboard::~SequencerClipboard() {
    // The program ends: if it still owns the clipboard it hears render-all
    // (which deletes the file), and the clipboard forgets it.
    clipboard_.OwnerEnds(*this);
    // Temporary files go at exit even when another program owns the clipboard.
    Forget();
}

bool SequencerClipboard::Announce() {
    return clipboard_.Announce(*this, platform::CF_DSPTEXT);
}

std::string SequencerClipboard::PathForWriting() {
    if (path_.empty()) {
        std::string name;
        // A zero result means no name was made; path_ stays empty, so a later call tries again.
        if (platform::GetTempFileName(formats::clip::kSequencerPrefix, 0, name) == 0) {
            return {};
        }
        path_ = std::move(name);
    }
    return path_;
}

std::optional<std::vector<std::uint8_t>> SequencerClipboard::renderFormat(platform::UINT format) {
    if (format != platform::CF_DSPTEXT || path_.empty()) {
        return std::nullopt;
    }
    return EncodeClipboardBlock(clipboardOffset_, path_);
}

void SequencerClipboard::Forget() {
    if (!path_.empty()) {
        platform::OFSTRUCT of;
        platform::OpenFile(path_.c_str(), of, platform::OF_DELETE);
        path_.clear();
    }
    clipboardOffset_ = 0;
}

} // namespace sequencer

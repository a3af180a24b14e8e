#pragma once
// The sequencer's side of the clipboard: the clipboard file it writes on Cut
// and Copy, the block that names it, and the owner that renders the block and
// deletes the file when the clipboard is emptied by another program or the
// program ends while owning it.
//
// The sequencer clipboard file ("RCC") and the block (format 0x81) are laid out
// as formats/clipboard_layout.h has them. The first Cut or Copy of a run takes
// a name from GetTempFileName; later ones reuse it and truncate the file. The
// file is open only while one Cut, Copy or Paste runs.
//
// Threads: the program thread only.

#include "formats/clipboard_layout.h"
#include "platform/clipboard.h"
#include "platform/message_numbers.h"
#include "platform/win_types.h"
#include "sequencer/model/event_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sequencer {

// The block's layout.
using formats::clip::ClipboardBlock;
using formats::clip::DecodeClipboardBlock;
using formats::clip::EncodeClipboardBlock;

// Writes one Cut or Copy's records, latest first. Open() creates (truncates) the
// file and each Write() adds one event; the file is closed by Close() or the
// destructor.
class ClipFileWriter {
public:
    ClipFileWriter() = default;
    ~ClipFileWriter() { Close(); }
    ClipFileWriter(const ClipFileWriter&) = delete;
    ClipFileWriter& operator=(const ClipFileWriter&) = delete;

    // Creates or truncates `path` for reading and writing. False: error 15.
    bool Open(const std::string& path);
    // One record with `event.time` absolute. False on a short write (error 30).
    bool Write(const EventRecord& event);
    void Close();
    // Events written so far and the time of the last one (the earliest).
    std::uint32_t count() const { return count_; }
    std::uint32_t lastTime() const { return lastTime_; }

private:
    platform::HFILE file_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t lastTime_ = 0;
};

// The sequencer as clipboard owner (window class "SV30REEL"): it remembers the
// file's path and clipboardOffset while the program runs. The clipboard it is
// given must outlive it: its destructor is the program's end.
class SequencerClipboard final : public platform::ClipboardOwner {
public:
    explicit SequencerClipboard(platform::Clipboard& clipboard = platform::SystemClipboard())
        : clipboard_(clipboard) {}
    // As the program ends: render-all if it still owns the clipboard.
    ~SequencerClipboard() override;
    SequencerClipboard(const SequencerClipboard&) = delete;
    SequencerClipboard& operator=(const SequencerClipboard&) = delete;

    platform::Clipboard& clipboard() const { return clipboard_; }

    // Step 1 of Cut and Copy: own the clipboard and announce format 0x81.
    bool Announce();
    // Step 2: the file's path, made with GetTempFileName("RCC") the first time;
    // "" when no name could be made (error 15 for the caller).
    std::string PathForWriting();
    // Step 4: remembered for rendering the block.
    void setClipboardOffset(std::uint32_t offset) { clipboardOffset_ = offset; }

    std::uint32_t clipboardOffset() const { return clipboardOffset_; }
    // The remembered path; "" when no file exists.
    const std::string& path() const { return path_; }

    // platform::ClipboardOwner
    std::string_view windowClass() const override { return platform::kSequencerWindowClass; }
    std::optional<std::vector<std::uint8_t>> renderFormat(platform::UINT format) override;
    // Both delete the file and forget it.
    void destroyClipboard() override { Forget(); }
    void renderAllFormats() override { Forget(); }

private:
    void Forget();

    platform::Clipboard& clipboard_;
    std::string path_;
    std::uint32_t clipboardOffset_ = 0;
};

} // namespace sequencer

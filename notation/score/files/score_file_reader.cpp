// Reads a score file chunk by chunk, appending its records to fresh pages of the
// score's stores.

#include "formats/chunk_walker.h"
#include "formats/score_layout.h"
#include "notation/score/files/score_file.h"
#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/list_loader.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/symbol_store.h"
#include "platform/file_fault.h"

#include <array>
#include <string_view>

namespace notation {
namespace {

using formats::ByteCursor;
using formats::ByteOrder;
using platform::WORD;
namespace layout = formats::score;

// The read buffer for files.
constexpr std::size_t kReadBuffer = 64 * 1024;
// Symbols read between two calls of the abort procedure (about a page's worth).
constexpr std::uint32_t kSymbolsPerStep = 64;

// The file's kind in the detail line of a 34.
constexpr std::string_view kFileKind = "score file";

// The per-staff chunk kinds, each with its own staff counter.
enum StaffKind { kKeys, kSpans, kClefs, kSymbols, kStaffKinds };

// The score-wide chunks, each allowed once.
enum WideKind { kGrid, kTempo, kMeasures, kSettings, kWideKinds };

class ScoreFileReader {
public:
    ScoreFileReader(ByteCursor& in, Score& score, Progress* progress)
        : in_(in), score_(score), progress_(progress) {}

    WORD run() {
        platform::ClearFileFaultDetail();
        formats::FileHead head;
        if (!formats::ReadFileHead(in_, ByteOrder::Little, head)) {
            return formats::FileFault(in_, kFileKind, "its head");
        }
        formats::ChunkWalker chunks(in_, ByteOrder::Little, head.chunkCount);
        formats::ChunkHead chunk;
        while (chunks.more()) {
            if (!goOn()) {
                return 0;
            }
            if (!chunks.next(chunk)) {
                return formats::WithFaultDetail(chunks.error(), in_, kFileKind, chunks);
            }
            if (const WORD err = readChunk(chunk); err != 0 || cancelled_) {
                return formats::WithFaultDetail(err, in_, kFileKind, chunks);
            }
        }
        return 0;
    }

private:
    WORD readChunk(const formats::ChunkHead& chunk) {
        const std::uint32_t length = chunk.length;
        if (chunk.is(layout::kGridChunk)) {
            return readWideList(kGrid, ScoreList::Grid, length);
        }
        if (chunk.is(layout::kTempoChunk)) {
            return readWideList(kTempo, ScoreList::Tempo, length);
        }
        if (chunk.is(layout::kMeasureChunk)) {
            return readWideList(kMeasures, ScoreList::Measure, length);
        }
        if (chunk.is(layout::kSettingsChunk)) {
            return readSettings(length);
        }
        if (chunk.is(layout::kKeyChunk)) {
            return readStaffList(kKeys, ScoreList::Key, length);
        }
        if (chunk.is(layout::kSpanChunk)) {
            return readStaffList(kSpans, ScoreList::Span, length);
        }
        if (chunk.is(layout::kClefChunk)) {
            return readStaffList(kClefs, ScoreList::Clef, length);
        }
        if (chunk.is(layout::kStaffChunk)) {
            return readStaff(length);
        }
        return skip(length);
    }

    // Lets the user interface run between steps; false once cancelled.
    bool goOn() {
        if (progress_ != nullptr && !cancelled_) {
            // The abort procedure may run paint messages, which ask the stores
            // for pages: hold none across it.
            score_.ReleasePages();
            cancelled_ = progress_->ABORTPROC() == 0;
        }
        return !cancelled_;
    }

    WORD skip(std::uint64_t n) { return in_.skip(n) ? 0 : msg::kFileError; }

    // A page failure's code; a refusal of the list code means the records
    // themselves were unusable.
    WORD storeError() const {
        return score_.lastError() != 0 ? score_.lastError() : msg::kFileError;
    }

    // The next staff of a per-staff kind; false when a 64th would follow.
    bool nextStaff(StaffKind kind, int& staff) {
        if (staffCounter_[kind] >= kMaxStaves) {
            return false;
        }
        staff = staffCounter_[kind]++;
        return true;
    }

    // Appends `length` / record-size records to the list, a page's worth
    // between two steps, and skips a rest that is not a whole record.
    WORD readRecords(ScoreList list, int staff, std::uint32_t length) {
        const FixedLayout& layout = LayoutOf(list);
        const std::uint32_t n = length / layout.recordSize;
        RecordAppender appender(score_, list, staff);
        RecordBytes record{};
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i != 0 && i % layout.capacity == 0 && !goOn()) {
                return 0;
            }
            if (!in_.read(record.data(), layout.recordSize)) {
                return msg::kFileError;
            }
            if (!appender.Append(std::span(record.data(), layout.recordSize))) {
                return storeError();
            }
        }
        return skip(length % layout.recordSize);
    }

    // The grid, tempo marks and measures: one chunk each, whose list starts at
    // page 1 even when the chunk is empty.
    WORD readWideList(WideKind kind, ScoreList list, std::uint32_t length) {
        if (seen_[kind]) {
            return msg::kFileError;
        }
        seen_[kind] = true;
        PageNumber first = 0;
        if (!EnsureFirstPage(score_, ListRefOf(score_, list), first)) {
            return storeError();
        }
        return readRecords(list, 0, length);
    }

    WORD readStaffList(StaffKind kind, ScoreList list, std::uint32_t length) {
        int staff = 0;
        if (!nextStaff(kind, staff)) {
            return msg::kFileError;
        }
        return readRecords(list, staff, length);
    }

    WORD readSettings(std::uint32_t length) {
        if (seen_[kSettings] || length < layout::kSettingsChunkBytes) {
            return msg::kFileError;
        }
        seen_[kSettings] = true;
        std::array<std::uint8_t, layout::kMarkerBytes> markers{};
        if (!in_.read(markers.data(), markers.size())) {
            return msg::kFileError;
        }
        // Read into a copy, so a cut-off block leaves the score's as it was.
        std::array<std::uint8_t, kPageLayoutBlockSize> layout{};
        if (!in_.read(layout.data(), layout.size())) {
            return msg::kFileError;
        }
        score_.markers = formats::DecodeMarkers(markers.data());
        score_.pageLayout = layout;
        return skip(length - layout::kSettingsChunkBytes);
    }

    // A staff: its header, then its symbols, each entry followed by its draw
    // list. The length counts the entries only.
    WORD readStaff(std::uint32_t length) {
        int staff = 0;
        if (!nextStaff(kSymbols, staff)) {
            return msg::kFileError;
        }
        StaffRecord& record = score_.staves[static_cast<std::size_t>(staff)];
        if (!in_.read(record.header.data(), record.header.size())) {
            return msg::kFileError;
        }
        score_.staffCount = static_cast<std::uint32_t>(staff) + 1;
        const std::uint32_t n = length / kSymbolEntrySize;
        SymbolAppender appender(score_, staff);
        std::array<std::uint8_t, kSymbolEntrySize> entry{};
        DrawListBuffer drawList{};
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i != 0 && i % kSymbolsPerStep == 0 && !goOn()) {
                return 0;
            }
            if (!in_.read(entry.data(), entry.size())) {
                return msg::kFileError;
            }
            const std::uint32_t drawLength =
                platform::LoadLE16(entry.data() + layout::kSymbolDrawLength);
            if (drawLength > kMaxDrawLength) {
                return msg::kFileError;
            }
            if (!in_.read(drawList.data(), drawLength)) {
                return msg::kFileError;
            }
            if (!appender.Append(entry, std::span(drawList.data(), drawLength))) {
                return storeError();
            }
        }
        return 0;
    }

    ByteCursor& in_;
    Score& score_;
    Progress* progress_;
    std::array<int, kStaffKinds> staffCounter_{};
    std::array<bool, kWideKinds> seen_{};
    bool cancelled_ = false;
};

} // namespace

WORD ReadScoreFile(ByteCursor& in, Score& score, Progress* progress) {
    const WORD err = ScoreFileReader(in, score, progress).run();
    score.ReleasePages();
    return err;
}

namespace {

WORD load(ByteCursor& in, Score& score) {
    if (!ResetScore(score)) {
        score.ReleasePages();
        return score.lastError() != 0 ? score.lastError() : msg::kFileError;
    }
    const WORD err = ReadScoreFile(in, score);
    if (err != 0) {
        NewScore(score);
        score.ReleasePages();
    }
    score.unchanged = 1;
    return err;
}

} // namespace

WORD LoadScoreFile(std::span<const std::uint8_t> bytes, Score& score) {
    ByteCursor in(bytes);
    return load(in, score);
}

WORD LoadScoreFile(platform::HFILE file, Score& score) {
    std::vector<std::uint8_t> buffer(kReadBuffer);
    ByteCursor in(file, buffer);
    return load(in, score);
}

} // namespace notation

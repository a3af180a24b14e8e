// Writes the score as a score file: first to a new file beside the target, which
// replaces the target only once every byte is written and on disk.

#include "formats/chunk_walker.h"
#include "formats/score_layout.h"
#include "notation/score/files/score_file.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/list_walker.h"
#include "platform/le_bytes.h"
#include "platform/message_numbers.h"
#include "platform/safe_save.h"

#include <algorithm>
#include <array>
#include <vector>

namespace notation {
namespace {

using platform::WORD;
namespace layout = formats::score;

// Streams a Score into a ByteSink in one fixed order: the file head, the grid, tempo and measure
// lists, the settings block, then for each staff its key, span and clef lists and its staff chunk.
// The first nonzero code stops the run and is returned, and whatever was already put stays in the
// sink.
class ScoreFileWriter {
public:
    // Only references are held, so the score and the sink must outlive the writer; each shown
    // caller builds one writer for a single run.
    ScoreFileWriter(Score& score, platform::ByteSink& out) : score_(score), out_(out) {}

    // 0, msg::kSaveFailed for a failed write, or a store's code.
    WORD run() {
        // The staff count is clamped so that the head's chunk count and the per-staff loop below
        // agree; the tests show 3 staves give 16 chunks (4 score-wide plus 4 per staff).
        const std::uint32_t staves = std::min<std::uint32_t>(score_.staffCount, kMaxStaves);
        // The head declares the chunk count before any chunk is written, so the chunks emitted
        // below must match it exactly.
        const auto head = formats::SuiteFileHead(
            layout::kSignature, static_cast<std::uint16_t>(layout::ChunkCount(staves)));
        if (!out_.put(head.data(), head.size())) {
            return msg::kSaveFailed;
        }
        // The score-wide lists are walked with staff 0 passed as their staff.
        if (const WORD e = writeList(layout::kGridChunk, ScoreList::Grid, 0, score_.columnCount);
            e != 0) {
            return e;
        }
        if (const WORD e = writeList(layout::kTempoChunk, ScoreList::Tempo, 0, score_.tempoCount);
            e != 0) {
            return e;
        }
        if (const WORD e =
                writeList(layout::kMeasureChunk, ScoreList::Measure, 0, score_.measureCount);
            e != 0) {
            return e;
        }
        if (const WORD e = writeSettings(); e != 0) {
            return e;
        }
        // Per staff the chunks go key, span, clef and then the staff chunk, and the next staff
        // starts only after all four are written.
        for (std::uint32_t s = 0; s < staves; ++s) {
            const int staff = static_cast<int>(s);
            const StaffRecord& record = score_.staves[s];
            if (const WORD e = writeList(layout::kKeyChunk, ScoreList::Key, staff, record.keyCount);
                e != 0) {
                return e;
            }
            if (const WORD e =
                    writeList(layout::kSpanChunk, ScoreList::Span, staff, record.spanCount);
                e != 0) {
                return e;
            }
            if (const WORD e =
                    writeList(layout::kClefChunk, ScoreList::Clef, staff, record.clefCount);
                e != 0) {
                return e;
            }
            if (const WORD e = writeStaff(staff); e != 0) {
                return e;
            }
        }
        return 0;
    }

private:
    // A walk that ended early failed on a page (the store's code) or found
    // fewer records than the list's count: the file would be wrong, so it is
    // not saved.
    WORD walkError(bool pageFailed) const {
        // A walker that reports a page failure, while the store holds a nonzero code, returns that
        // code; a walk that simply ran dry, or a failure with code 0, gives kSaveFailed.
        return pageFailed && score_.lastError() != 0 ? score_.lastError() : msg::kSaveFailed;
    }

    // The chunk length is declared up front as count times the record size, then exactly count
    // records are walked and put; records past count are not written.
    WORD writeList(const char* name, ScoreList list, int staff, std::uint32_t count) {
        const FixedLayout& layout = LayoutOf(list);
        // For example, a new score's single measure gives a length of 10 and its single grid
        // column 14; a staff with no span marks gives a span chunk of length 0.
        if (!out_.chunkHead(name, count * layout.recordSize)) {
            return msg::kSaveFailed;
        }
        RecordWalker walker(score_, list, staff);
        WalkedRecord record;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!walker.Next(record)) {
                return walkError(walker.failed());
            }
            // Only the first recordSize bytes of the walked record go out, whatever else its
            // buffer holds.
            if (!out_.put(record.bytes.data(), layout.recordSize)) {
                return msg::kSaveFailed;
            }
        }
        return 0;
    }

    // The body has a fixed size and starts zeroed: the encoded markers come first, then the
    // page-layout block is copied at kMarkerBytes, so every byte of the chunk is defined.
    WORD writeSettings() {
        std::array<std::uint8_t, layout::kSettingsChunkBytes> body{};
        formats::EncodeMarkers(score_.markers, body.data());
        std::copy(score_.pageLayout.begin(), score_.pageLayout.end(),
                  body.begin() + layout::kMarkerBytes);
        if (!out_.chunkHead(layout::kSettingsChunk, layout::kSettingsChunkBytes) ||
            !out_.put(body.data(), body.size())) {
            return msg::kSaveFailed;
        }
        return 0;
    }

    // The staff chunk's length counts only the fixed-size symbol entries, not the staff header or
    // the draw lists. A reader must therefore follow each entry's drawLength to find the next one:
    // three symbols give a length of 108, yet the body is the header plus 108 plus every draw
    // list.
    WORD writeStaff(int staff) {
        const StaffRecord& record = score_.staves[static_cast<std::size_t>(staff)];
        const std::uint32_t count = record.symbolCount;
        if (!out_.chunkHead(layout::kStaffChunk, count * kSymbolEntrySize) ||
            !out_.put(record.header.data(), record.header.size())) {
            return msg::kSaveFailed;
        }
        SymbolWalker walker(score_, staff);
        WalkedSymbol symbol;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!walker.Next(symbol)) {
                return walkError(walker.failed());
            }
            // Each entry is followed directly by exactly drawLength bytes of its draw list, with
            // no padding.
            if (!out_.put(symbol.bytes.data(), symbol.bytes.size()) ||
                !out_.put(symbol.drawList.data(), symbol.entry.drawLength)) {
                return msg::kSaveFailed;
            }
        }
        return 0;
    }

    Score& score_;
    platform::ByteSink& out_;
};

} // namespace

// Writes through SaveBeside with kSaveFailed as its failure code. The lambda releases the score's
// pages after the writer runs, whether the run succeeded or not. Only when the whole save succeeds
// is the score marked unchanged; a failed save leaves the flag as it was.
WORD WriteScoreFile(Score& score, const char* path) {
    const WORD err =
        platform::SaveBeside(path, msg::kSaveFailed, [&score](platform::ByteSink& out) -> WORD {
            const WORD e = ScoreFileWriter(score, out).run();
            score.ReleasePages();
            return e;
        });
    if (err != 0) {
        return err;
    }
    score.unchanged = 1;
    return 0;
}

// Writes into memory through MemorySink after clearing the vector. On failure the vector keeps the
// bytes put before the failure, and the unchanged flag is never touched here.
WORD WriteScoreBytes(Score& score, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    platform::MemorySink out(bytes);
    const WORD err = ScoreFileWriter(score, out).run();
    score.ReleasePages();
    return err;
}

} // namespace notation

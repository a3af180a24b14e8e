// Writes the score as a score file: first to a new file beside the target, which
// replaces the target only once every byte is written and on disk.

#include "notation/score/list_page.h"
#include "notation/score/list_walker.h"
#include "notation/score/score_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace notation {
namespace {

using platform::WORD;

// A put that would push the buffer past this size flushes first, but a single put larger than this
// still lands whole in the buffer.
constexpr std::size_t kWriteBuffer = 64 * 1024;

// Where the writer's bytes go.
class ScoreOut {
public:
    virtual ~ScoreOut() = default;
    virtual bool put(const std::uint8_t* bytes, std::size_t n) = 0;

    // The head holds the first four characters of name, then length as LE32 at offset 4, and any
    // further head bytes stay zero.
    bool chunkHead(const char* name, std::uint32_t length) {
        std::array<std::uint8_t, kScoreChunkHeadBytes> head{};
        std::copy_n(name, 4, head.begin());
        platform::StoreLE32(head.data() + 4, length);
        return put(head.data(), head.size());
    }
};

// Collects bytes and hands them to the file in large writes.
class BufferedFile final : public ScoreOut {
public:
    explicit BufferedFile(platform::HFILE file) : file_(file) { buffer_.reserve(kWriteBuffer); }

    // With 60,000 bytes held, an 8,000-byte put writes out the 60,000 and then buffers the 8,000;
    // a failed flush stores nothing.
    bool put(const std::uint8_t* bytes, std::size_t n) override {
        if (buffer_.size() + n > kWriteBuffer && !flush()) {
            return false;
        }
        buffer_.insert(buffer_.end(), bytes, bytes + n);
        return true;
    }

    bool flush() {
        if (buffer_.empty()) {
            return true;
        }
        // All held bytes go out in one call and are cleared even after a short write; an empty
        // buffer succeeds without writing anything.
        const auto n = static_cast<platform::UINT>(buffer_.size());
        const platform::UINT wrote = platform::_lwrite(file_, buffer_.data(), n);
        buffer_.clear();
        return wrote == n;
    }

private:
    platform::HFILE file_;
    std::vector<std::uint8_t> buffer_;
};

// Appends to a caller-owned vector held by reference, which must outlive this object; it never
// reports failure.
class MemoryOut final : public ScoreOut {
public:
    explicit MemoryOut(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool put(const std::uint8_t* bytes, std::size_t n) override {
        bytes_.insert(bytes_.end(), bytes, bytes + n);
        return true;
    }

private:
    std::vector<std::uint8_t>& bytes_;
};

class ScoreFileWriter {
public:
    ScoreFileWriter(Score& score, ScoreOut& out) : score_(score), out_(out) {}

    // 0, kScoreSaveError for a failed write, or a store's code.
    WORD run() {
        // Staves past kMaxStaves are dropped, and the header's chunk count and the staff loop
        // below both use this clamped number.
        const std::uint32_t staves = std::min<std::uint32_t>(score_.staffCount, kMaxStaves);
        // Four signature bytes, then the header length as LE32 at offset 4, the version as LE16 at
        // 8 and the chunk count as LE16 at 10.
        std::array<std::uint8_t, kScoreHeaderBytes> head{};
        std::copy_n(kScoreSignature, 4, head.begin());
        platform::StoreLE32(head.data() + 4, kScoreHeaderLength);
        platform::StoreLE16(head.data() + 8, kScoreFileVersion);
        platform::StoreLE16(head.data() + 10, static_cast<std::uint16_t>(ScoreChunkCount(staves)));
        if (!out_.put(head.data(), head.size())) {
            return kScoreSaveError;
        }
        // Chunks follow in a fixed order: the grid, tempo and measure lists, then settings, then
        // key, span, clef and symbol chunks for each staff. The first nonzero code stops the
        // write.
        if (const WORD e = writeList(kGridChunk, ScoreList::Grid, 0, score_.columnCount); e != 0) {
            return e;
        }
        if (const WORD e = writeList(kTempoChunk, ScoreList::Tempo, 0, score_.tempoCount); e != 0) {
            return e;
        }
        if (const WORD e = writeList(kMeasureChunk, ScoreList::Measure, 0, score_.measureCount);
            e != 0) {
            return e;
        }
        if (const WORD e = writeSettings(); e != 0) {
            return e;
        }
        for (std::uint32_t s = 0; s < staves; ++s) {
            const int staff = static_cast<int>(s);
            const StaffRecord& record = score_.staves[s];
            if (const WORD e = writeList(kKeyChunk, ScoreList::Key, staff, record.keyCount);
                e != 0) {
                return e;
            }
            if (const WORD e = writeList(kSpanChunk, ScoreList::Span, staff, record.spanCount);
                e != 0) {
                return e;
            }
            if (const WORD e = writeList(kClefChunk, ScoreList::Clef, staff, record.clefCount);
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
        // A page failure with a stored code returns that code; a walk that ran short of the count,
        // or failed with no stored code, gives kScoreSaveError.
        return pageFailed && score_.lastError() != 0 ? score_.lastError() : kScoreSaveError;
    }

    // The length, count times the record size, is written before any record, so the walker must
    // yield exactly count records; records beyond count are never read.
    WORD writeList(const char* name, ScoreList list, int staff, std::uint32_t count) {
        const FixedLayout& layout = LayoutOf(list);
        if (!out_.chunkHead(name, count * layout.recordSize)) {
            return kScoreSaveError;
        }
        RecordWalker walker(score_, list, staff);
        WalkedRecord record;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!walker.Next(record)) {
                return walkError(walker.failed());
            }
            if (!out_.put(record.bytes.data(), layout.recordSize)) {
                return kScoreSaveError;
            }
        }
        return 0;
    }

    WORD writeSettings() {
        // Each marker goes in as LE32 at offset 4*m, and the page-layout bytes go from
        // kMarkerBytes on; unfilled bytes stay zero.
        std::array<std::uint8_t, kSettingsChunkBytes> body{};
        for (std::size_t m = 0; m < score_.markers.size(); ++m) {
            platform::StoreLE32(body.data() + 4 * m, score_.markers[m]);
        }
        std::copy(score_.pageLayout.begin(), score_.pageLayout.end(), body.begin() + kMarkerBytes);
        if (!out_.chunkHead(kSettingsChunk, kSettingsChunkBytes) ||
            !out_.put(body.data(), body.size())) {
            return kScoreSaveError;
        }
        return 0;
    }

    // After the head come the staff's header bytes, then for each symbol its entry bytes and the
    // first drawLength bytes of its draw list.
    WORD writeStaff(int staff) {
        const StaffRecord& record = score_.staves[static_cast<std::size_t>(staff)];
        const std::uint32_t count = record.symbolCount;
        if (!out_.chunkHead(kStaffChunk, count * kSymbolEntrySize) ||
            !out_.put(record.header.data(), record.header.size())) {
            return kScoreSaveError;
        }
        SymbolWalker walker(score_, staff);
        WalkedSymbol symbol;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!walker.Next(symbol)) {
                return walkError(walker.failed());
            }
            if (!out_.put(symbol.bytes.data(), symbol.bytes.size()) ||
                !out_.put(symbol.drawList.data(), symbol.entry.drawLength)) {
                return kScoreSaveError;
            }
        }
        return 0;
    }

    Score& score_;
    ScoreOut& out_;
};

void removeFile(const std::string& path) {
    platform::OFSTRUCT of;
    platform::OpenFile(path.c_str(), of, platform::OF_DELETE);
}

} // namespace

WORD WriteScoreFile(Score& score, const char* path) {
    // The new file sits in the target's folder, so the rename never crosses
    // file systems.
    const std::string temp = std::string(path) + "." + std::to_string(::getpid()) + ".sav";
    // The process id keeps the name distinct, so "song.sco" saved by process 4321 goes to
    // "song.sco.4321.sav"; _lcreat creates that file or truncates an old one.
    const platform::HFILE file = platform::_lcreat(temp.c_str(), 0);
    if (file == platform::HFILE_ERROR) {
        return kScoreSaveError;
    }
    BufferedFile out(file);
    WORD err = ScoreFileWriter(score, out).run();
    // The score's pages are released after every run, failed or not.
    score.ReleasePages();
    // Later steps run only while nothing has failed, except the close, which always runs.
    if (err == 0 && !out.flush()) {
        err = kScoreSaveError;
    }
    // The bytes reach the disk before the rename, so the target is replaced only by a complete
    // file.
    if (err == 0 && ::fsync(file) != 0) {
        err = kScoreSaveError;
    }
    // A failed close counts only if nothing failed before, so the code of the first error is the
    // one returned.
    if (platform::_lclose(file) != 0 && err == 0) {
        err = kScoreSaveError;
    }
    if (err == 0 && std::rename(temp.c_str(), path) != 0) {
        err = kScoreSaveError;
    }
    // After any failure the temporary file is deleted, and the score's unchanged flag stays as it
    // was.
    if (err != 0) {
        removeFile(temp);
        return err;
    }
    score.unchanged = 1;
    return 0;
}

// Writes the same stream into memory. bytes is cleared first and holds a partial stream after a
// failure; unchanged is not touched and no file is made.
WORD WriteScoreBytes(Score& score, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    MemoryOut out(bytes);
    const WORD err = ScoreFileWriter(score, out).run();
    score.ReleasePages();
    return err;
}

} // namespace notation

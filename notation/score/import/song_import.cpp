// A song file (".RCD") into a score. The file is read twice: a first pass finds
// the meter map ("RCTS") and makes the measures from it, a second pass from
// byte 14 places the tempo marks and gives each track with events a staff.

#include "formats/chunk_walker.h"
#include "formats/song_layout.h"
#include "notation/score/files/score_file.h"
#include "notation/score/import/score_import.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/placement/measure_layout.h"
#include "platform/file_fault.h"
#include "platform/files.h"
#include "platform/le_bytes.h"
#include "platform/message_numbers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace notation {
namespace {

using formats::ByteCursor;
using formats::ByteOrder;
using msg::kFileError;
using platform::WORD;
namespace song = formats::song;

constexpr std::size_t kReadBuffer = 16384;
// The file's kind in the detail line of a 34.
constexpr std::string_view kFileKind = "song file";
constexpr std::uint8_t kLastChannel = 16;
constexpr int kSettingLimit = 64;
constexpr std::uint32_t kLongestMeasure = 0xFFFF;

// A meter entry the score can hold as a measure.
bool UsableMeter(const song::MeterEntry& m) {
    const std::uint8_t size = m.beatSize;
    const bool powerOfTwo = size != 0 && size <= 32 && (size & (size - 1)) == 0;
    return m.beatsPerMeasure != 0 && powerOfTwo &&
           MeasureLength(m.beatsPerMeasure, size) <= kLongestMeasure;
}

std::int8_t Limited(std::uint8_t byte) {
    return static_cast<std::int8_t>(
        std::clamp<int>(static_cast<std::int8_t>(byte), -kSettingLimit, kSettingLimit));
}

// The file's bytes, readable from any offset more than once: bytes in memory,
// or an open file (offsets from its position when the import began).
class SongSource {
public:
    explicit SongSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    explicit SongSource(platform::HFILE file) : file_(file), buffer_(kReadBuffer) {
        const platform::LONG at = platform::_llseek(file, 0, platform::FILE_CURRENT);
        fileStart_ = at > 0 ? at : 0;
    }

    // A cursor at `offset`; false when the file refuses the seek.
    bool open(std::uint64_t offset) {
        cursor_.reset();
        if (file_ == platform::HFILE_ERROR) {
            cursor_.emplace(bytes_.subspan(std::min<std::uint64_t>(offset, bytes_.size())));
            return true;
        }
        const auto want =
            static_cast<platform::LONG>(fileStart_ + static_cast<platform::LONG>(offset));
        if (platform::_llseek(file_, want, platform::FILE_BEGIN) != want) {
            return false;
        }
        cursor_.emplace(file_, buffer_);
        return true;
    }
    ByteCursor& in() { return *cursor_; }

private:
    std::span<const std::uint8_t> bytes_;
    platform::HFILE file_ = platform::HFILE_ERROR;
    platform::LONG fileStart_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::optional<ByteCursor> cursor_;
};

class SongImport {
public:
    SongImport(SongSource& source, ScoreImport& import) : source_(source), im_(import) {}

    WORD run() {
        platform::ClearFileFaultDetail();
        if (!source_.open(0)) {
            return msg::kFileError;
        }
        formats::FileHead head;
        if (!formats::ReadFileHead(in(), ByteOrder::Little, head)) {
            return formats::FileFault(in(), kFileKind, "its head");
        }
        chunkCount_ = head.chunkCount;
        std::uint32_t meterLength = 0;
        bool haveMeter = false;
        if (const WORD err = findMeter(haveMeter, meterLength); err != 0 || im_.cancelled()) {
            return err;
        }
        if (const WORD err = makeMeasures(haveMeter, meterLength); err != 0 || im_.cancelled()) {
            return err;
        }
        if (!source_.open(formats::kFileHeadBytes)) {
            return msg::kFileError;
        }
        formats::ChunkWalker chunks(in(), ByteOrder::Little, chunkCount_);
        formats::ChunkHead chunk;
        while (chunks.more()) {
            if (!im_.goOn()) {
                return 0;
            }
            if (!chunks.next(chunk)) {
                return formats::WithFaultDetail(chunks.error(), in(), kFileKind, chunks);
            }
            if (const WORD err = readChunk(chunk); err != 0 || im_.cancelled()) {
                return formats::WithFaultDetail(err, in(), kFileKind, chunks);
            }
        }
        return im_.Finish() ? 0 : im_.failure();
    }

private:
    ByteCursor& in() { return source_.in(); }
    WORD skip(std::uint64_t n) { return in().skip(n) ? 0 : msg::kFileError; }

    // Second pass: tempo marks and staves.
    WORD readChunk(const formats::ChunkHead& chunk) {
        if (chunk.is(song::kTempoChunk)) {
            return tempoMap(chunk.length);
        }
        if (chunk.is(song::kMarkerChunk)) {
            // The score keeps its own markers; the bytes are read past.
            std::array<std::uint8_t, song::kMarkerChunkBytes> markers{};
            const std::uint32_t take = std::min(chunk.length, song::kMarkerChunkBytes);
            return in().read(markers.data(), take) && in().skip(chunk.length - take)
                       ? 0
                       : msg::kFileError;
        }
        if (chunk.is(song::kTrackChunk)) {
            return track(chunk.length);
        }
        // "RCTS" and "RCKS" (keys are not taken over), and names we do not know.
        return skip(chunk.length);
    }

    // First pass: up to the meter map, which the sequencer writes first.
    WORD findMeter(bool& found, std::uint32_t& length) {
        formats::ChunkWalker chunks(in(), ByteOrder::Little, chunkCount_);
        formats::ChunkHead chunk;
        while (chunks.more()) {
            if (!im_.goOn()) {
                return 0;
            }
            if (!chunks.next(chunk)) {
                return formats::WithFaultDetail(chunks.error(), in(), kFileKind, chunks);
            }
            length = chunk.length;
            if (chunk.is(song::kMeterChunk)) {
                found = true;
                meterPlace_ = chunks.place();
                return 0;
            }
            const std::uint64_t extra = chunk.is(song::kTrackChunk) ? song::kTrackHeaderSize : 0;
            if (const WORD err = skip(std::uint64_t{chunk.length} + extra); err != 0) {
                return formats::WithFaultDetail(err, in(), kFileKind, chunks);
            }
        }
        return 0;
    }

    // Measures from the meter map: each entry's signature from its start time,
    // the one before it filling the time up to there.
    WORD makeMeasures(bool haveMeter, std::uint32_t length) {
        Score& score = im_.score();
        const std::uint32_t entries = haveMeter ? length / song::kMeterEntrySize : 0;
        bool first = true;
        std::uint8_t beats = 0;
        std::uint8_t unit = 0;
        std::uint32_t s = 0;
        for (std::uint32_t n = 0; n < entries; ++n) {
            if (!im_.goOn()) {
                return 0;
            }
            std::array<std::uint8_t, song::kMeterEntrySize> bytes{};
            if (!in().read(bytes.data(), bytes.size())) {
                return formats::FileFault(in(), kFileKind, meterPlace_);
            }
            const song::MeterEntry m = song::DecodeMeter(bytes.data());
            if (!UsableMeter(m) || (!first && m.startTime > kMaxImportTime)) {
                continue;
            }
            if (first) {
                if (!InsertMeasure(score, 0, m.beatsPerMeasure, m.beatSize)) {
                    return im_.failure();
                }
                first = false;
            } else {
                while (s < m.startTime) {
                    if (!InsertMeasure(score, s, beats, unit)) {
                        return im_.failure();
                    }
                    s = score.scoreLength;
                }
                if (!InsertMeasure(score, s, m.beatsPerMeasure, m.beatSize) ||
                    !ChangeTimeSignature(score, s, m.beatsPerMeasure, m.beatSize)) {
                    return im_.failure();
                }
            }
            beats = m.beatsPerMeasure;
            unit = m.beatSize;
            s = score.scoreLength;
        }
        return im_.EnsureMeasure() ? 0 : im_.failure();
    }

    WORD tempoMap(std::uint32_t length) {
        const std::uint32_t entries = length / song::kTempoEntrySize;
        for (std::uint32_t n = 0; n < entries; ++n) {
            if (!im_.goOn()) {
                return 0;
            }
            std::array<std::uint8_t, song::kTempoEntrySize> bytes{};
            if (!in().read(bytes.data(), bytes.size())) {
                return msg::kFileError;
            }
            const song::TempoEntry t = song::DecodeTempo(bytes.data());
            if (t.tempo == 0 || t.time > kMaxImportTime) {
                continue;
            }
            if (!im_.PlaceTempo(t.time, t.tempo)) {
                return im_.failure();
            }
        }
        return skip(length % song::kTempoEntrySize);
    }

    WORD track(std::uint32_t length) {
        std::array<std::uint8_t, song::kTrackHeaderSize> header{};
        if (!in().read(header.data(), header.size())) {
            return msg::kFileError;
        }
        const std::uint32_t events = length / song::kEventSize;
        Score& score = im_.score();
        if (events == 0 || score.staffCount >= kMaxStaves) {
            return skip(length);
        }
        if (!im_.AddImportStaff()) {
            return im_.failure();
        }
        const int staff = static_cast<int>(score.staffCount) - 1;
        StaffRecord& record = score.staves[static_cast<std::size_t>(staff)];
        record.setMute(header[song::kTrackMute] != 0 ? 1 : 0);
        const std::uint8_t channel = header[song::kTrackForcedChannel];
        record.setChannel(channel <= kLastChannel ? channel : 0);
        record.setVolume(Limited(header[song::kTrackVolumeOffset]));
        record.setTranspose(Limited(header[song::kTrackTranspose]));
        const auto* name = reinterpret_cast<const char*>(header.data() + song::kTrackName);
        const std::string_view title(name, strnlen(name, song::kTrackNameSize));
        if (title != song::kEmptyTrackName) {
            record.setTitle(title);
        }
        im_.latestEnd = 0;
        for (std::uint32_t n = 0; n < events; ++n) {
            if (!im_.goOn()) {
                return 0;
            }
            std::array<std::uint8_t, song::kEventSize> bytes{};
            if (!in().read(bytes.data(), bytes.size())) {
                return msg::kFileError;
            }
            if (!ImportEvent(im_, staff, song::DecodeEvent(bytes.data()))) {
                return im_.failure();
            }
        }
        return skip(length % song::kEventSize);
    }

    SongSource& source_;
    ScoreImport& im_;
    std::uint32_t chunkCount_ = 0;
    std::string meterPlace_; // where the time-signature map is, for a 34 inside it
};

WORD RunSongImport(SongSource& source, Score& score, const ImportOptions& options) {
    ScoreImport import(score, options);
    const WORD err = SongImport(source, import).run();
    score.ReleasePages();
    return err;
}

} // namespace

WORD ImportSongFile(std::span<const std::uint8_t> bytes, Score& score,
                    const ImportOptions& options) {
    SongSource source(bytes);
    return RunSongImport(source, score, options);
}

WORD ImportSongFile(platform::HFILE file, Score& score, const ImportOptions& options) {
    SongSource source(file);
    return RunSongImport(source, score, options);
}

} // namespace notation

// Writes the song as a song file: first to a new file beside the target, which
// replaces the target only once every byte is written and on disk.

#include "formats/chunk_walker.h"
#include "formats/song_layout.h"
#include "platform/le_bytes.h"
#include "platform/message_numbers.h"
#include "platform/safe_save.h"
#include "sequencer/files/song_file.h"
#include "sequencer/model/map_chain.h"
#include "sequencer/model/track_ops.h"

#include <algorithm>
#include <array>
#include <vector>

namespace sequencer {
namespace {

using platform::WORD;
namespace song = formats::song;

// Streams the song to a byte sink in the order the reader expects: head, meter, markers, tempo,
// key, then every track.
class SongFileWriter {
public:
    SongFileWriter(Song& song, platform::ByteSink& out) : song_(song), out_(out) {}

    // 0, msg::kSaveFailed for a failed write, or the store's code.
    WORD run() {
        // The head declares kChunkCount, so the chunks written below must match it: four chunks
        // plus one per track.
        const auto head = formats::SuiteFileHead(song::kSignature, song::kChunkCount);
        if (!out_.put(head.data(), head.size())) {
            return msg::kSaveFailed;
        }
        if (const WORD e = writeMap(song::kMeterChunk, song_.meterMap, kMeterLayout); e != 0) {
            return e;
        }
        std::array<std::uint8_t, song::kMarkerChunkBytes> markers{};
        formats::EncodeMarkers(song_.markers, markers.data());
        if (!out_.chunkHead(song::kMarkerChunk, song::kMarkerChunkBytes) ||
            !out_.put(markers.data(), markers.size())) {
            return msg::kSaveFailed;
        }
        if (const WORD e = writeMap(song::kTempoChunk, song_.tempoMap, kTempoLayout); e != 0) {
            return e;
        }
        if (const WORD e = writeMap(song::kKeyChunk, song_.keyMap, kKeyLayout); e != 0) {
            return e;
        }
        // Every track is written, empty ones too, so a reader can give the n-th track chunk to
        // track n.
        for (int t = 0; t < kTrackCount; ++t) {
            if (const WORD e = writeTrack(t); e != 0) {
                return e;
            }
        }
        return 0;
    }

private:
    WORD writeMap(const char* name, const MapChain& chain, ChainLayout layout) {
        // The length is count times record size, fixed before any record is read, so the walk
        // below must yield exactly count records.
        if (!out_.chunkHead(name, chain.count * layout.recordSize)) {
            return msg::kSaveFailed;
        }
        ChainWalker walker(song_.store(), chain, layout);
        for (std::uint32_t i = 0; i < chain.count; ++i) {
            const std::uint8_t* rec = walker.Next();
            // A null record means the store failed during the walk; its code is returned.
            if (rec == nullptr) {
                return StoreError(song_);
            }
            if (!out_.put(rec, layout.recordSize)) {
                return msg::kSaveFailed;
            }
        }
        return 0;
    }

    WORD writeTrack(int t) {
        const TrackRecord& track = song_.tracks[t];
        const std::uint32_t events = track.eventCount();
        // The declared length covers events only; the header follows it uncounted, as readTrack
        // expects when reading.
        if (!out_.chunkHead(song::kTrackChunk, events * kEventSize) ||
            !out_.put(track.header().data(), kTrackHeaderSize)) {
            return msg::kSaveFailed;
        }
        TrackReader reader(song_, t);
        std::array<std::uint8_t, kEventSize> rec{};
        for (std::uint32_t i = 0; i < events; ++i) {
            EventRecord e;
            // Events come back in track order through the store; a failed read returns the store's
            // code.
            if (!reader.Next(e)) {
                return StoreError(song_);
            }
            EncodeEvent(rec.data(), e);
            if (!out_.put(rec.data(), rec.size())) {
                return msg::kSaveFailed;
            }
        }
        return 0;
    }

    Song& song_;
    platform::ByteSink& out_;
};

} // namespace

WORD WriteSongFile(Song& song, const char* path) {
    const WORD err =
        platform::SaveBeside(path, msg::kSaveFailed, [&song](platform::ByteSink& out) -> WORD {
            const WORD e = SongFileWriter(song, out).run();
            // Called whether or not the write succeeded, before SaveBeside sees the result.
            song.store().ReleasePage();
            return e;
        });
    if (err != 0) {
        return err;
    }
    // Only a successful save marks the song unchanged.
    song.unchanged = 1;
    return 0;
}

WORD WriteSongBytes(Song& song, std::vector<std::uint8_t>& bytes) {
    // Cleared first so the vector holds just this song's bytes.
    bytes.clear();
    platform::MemorySink out(bytes);
    const WORD err = SongFileWriter(song, out).run();
    // The page is released here too, and unchanged is left alone, unlike in WriteSongFile.
    song.store().ReleasePage();
    return err;
}

} // namespace sequencer

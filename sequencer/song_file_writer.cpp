// Writes the song as a song file: first to a new file beside the target, which
// replaces the target only once every byte is written and on disk.

#include "platform/files.h"
#include "sequencer/map_chain.h"
#include "sequencer/song_file.h"
#include "sequencer/track_ops.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace sequencer {
namespace {

using platform::WORD;

// Bytes are gathered up to 64 KiB before each write to the file.
constexpr std::size_t kWriteBuffer = 64 * 1024;

// Where the writer's bytes go.
class SongOut {
public:
    virtual ~SongOut() = default;
    virtual bool put(const std::uint8_t* bytes, std::size_t n) = 0;

    // Writes the 4-byte name and then the little-endian 32-bit length; `name` must hold at least
    // four characters.
    bool chunkHead(const char* name, std::uint32_t length) {
        std::array<std::uint8_t, kChunkHeadBytes> head{};
        std::copy_n(name, 4, head.begin());
        platform::StoreLE32(head.data() + 4, length);
        return put(head.data(), head.size());
    }
};

// Collects bytes and hands them to the file in large writes.
class BufferedFile final : public SongOut {
public:
    explicit BufferedFile(platform::HFILE file) : file_(file) { buffer_.reserve(kWriteBuffer); }

    bool put(const std::uint8_t* bytes, std::size_t n) override {
        // The buffer is flushed before a put that would push it past 64 KiB. With 65000 bytes
        // held, a 1000-byte put flushes first. A single put larger than 64 KiB is still appended
        // whole.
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
        const auto n = static_cast<platform::UINT>(buffer_.size());
        const platform::UINT wrote = platform::_lwrite(file_, buffer_.data(), n);
        // The buffer is cleared even after a short write; the failure is reported only through the
        // return value.
        buffer_.clear();
        return wrote == n;
    }

private:
    platform::HFILE file_;
    std::vector<std::uint8_t> buffer_;
};

class MemoryOut final : public SongOut {
public:
    explicit MemoryOut(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    // Memory output never fails, so only store errors can stop WriteSongBytes.
    bool put(const std::uint8_t* bytes, std::size_t n) override {
        bytes_.insert(bytes_.end(), bytes, bytes + n);
        return true;
    }

private:
    std::vector<std::uint8_t>& bytes_;
};

class SongFileWriter {
public:
    SongFileWriter(Song& song, SongOut& out) : song_(song), out_(out) {}

    // 0, kSaveError for a failed write, or the store's code.
    WORD run() {
        // The header holds the signature, header length, version and chunk count at offsets 0, 4,
        // 8 and 10.
        std::array<std::uint8_t, kSongHeaderBytes> head{};
        std::copy_n(kSongSignature, 4, head.begin());
        platform::StoreLE32(head.data() + 4, kSongHeaderLength);
        platform::StoreLE16(head.data() + 8, kSongFileVersion);
        platform::StoreLE16(head.data() + 10, kSongChunkCount);
        if (!out_.put(head.data(), head.size())) {
            return kSaveError;
        }
        // The chunks are written in a fixed order: meter, markers, tempo, key, then every track.
        if (const WORD e = writeMap(kMeterChunk, song_.meterMap, kMeterLayout); e != 0) {
            return e;
        }
        std::array<std::uint8_t, kMarkerChunkBytes> markers{};
        for (std::size_t m = 0; m < song_.markers.size(); ++m) {
            platform::StoreLE32(markers.data() + 4 * m, song_.markers[m]);
        }
        if (!out_.chunkHead(kMarkerChunk, kMarkerChunkBytes) ||
            !out_.put(markers.data(), markers.size())) {
            return kSaveError;
        }
        if (const WORD e = writeMap(kTempoChunk, song_.tempoMap, kTempoLayout); e != 0) {
            return e;
        }
        if (const WORD e = writeMap(kKeyChunk, song_.keyMap, kKeyLayout); e != 0) {
            return e;
        }
        for (int t = 0; t < kTrackCount; ++t) {
            if (const WORD e = writeTrack(t); e != 0) {
                return e;
            }
        }
        return 0;
    }

private:
    WORD writeMap(const char* name, const MapChain& chain, ChainLayout layout) {
        // The length is written before the records, as count times record size; if recordSize were
        // 8, 3 entries would give 24.
        if (!out_.chunkHead(name, chain.count * layout.recordSize)) {
            return kSaveError;
        }
        ChainWalker walker(song_.store(), chain, layout);
        for (std::uint32_t i = 0; i < chain.count; ++i) {
            const std::uint8_t* rec = walker.Next();
            // A broken chain leaves a chunk shorter than its stated length. The caller then
            // discards the whole output.
            if (rec == nullptr) {
                return StoreError(song_);
            }
            if (!out_.put(rec, layout.recordSize)) {
                return kSaveError;
            }
        }
        return 0;
    }

    WORD writeTrack(int t) {
        const TrackRecord& track = song_.tracks[t];
        const std::uint32_t events = track.eventCount();
        // The chunk length counts the events only, not the kTrackHeaderSize header bytes that
        // follow it.
        if (!out_.chunkHead(kTrackChunk, events * kEventSize) ||
            !out_.put(track.header().data(), kTrackHeaderSize)) {
            return kSaveError;
        }
        TrackReader reader(song_, t);
        std::array<std::uint8_t, kEventSize> rec{};
        for (std::uint32_t i = 0; i < events; ++i) {
            EventRecord e;
            if (!reader.Next(e)) {
                return StoreError(song_);
            }
            EncodeEvent(rec.data(), e);
            if (!out_.put(rec.data(), rec.size())) {
                return kSaveError;
            }
        }
        return 0;
    }

    Song& song_;
    SongOut& out_;
};

// The result of the delete is not checked.
void removeFile(const std::string& path) {
    platform::OFSTRUCT of;
    platform::OpenFile(path.c_str(), of, platform::OF_DELETE);
}

} // namespace

WORD WriteSongFile(Song& song, const char* path) {
    // The new file sits in the target's folder, so the rename never crosses
    // file systems.
    const std::string temp = std::string(path) + "." + std::to_string(::getpid()) + ".sav";
    const platform::HFILE file = platform::_lcreat(temp.c_str(), 0);
    if (file == platform::HFILE_ERROR) {
        return kSaveError;
    }
    BufferedFile out(file);
    WORD err = SongFileWriter(song, out).run();
    // The store's page is released whether or not the write succeeded.
    song.store().ReleasePage();
    // Each later step runs only while err is still 0. The close runs on every path so the handle
    // is always closed.
    if (err == 0 && !out.flush()) {
        err = kSaveError;
    }
    if (err == 0 && ::fsync(file) != 0) {
        err = kSaveError;
    }
    if (platform::_lclose(file) != 0 && err == 0) {
        err = kSaveError;
    }
    // The target is replaced only after the flush, the fsync and the close have all succeeded.
    if (err == 0 && std::rename(temp.c_str(), path) != 0) {
        err = kSaveError;
    }
    // On any failure the temporary file is removed, and the target keeps its earlier contents.
    if (err != 0) {
        removeFile(temp);
        return err;
    }
    // The song counts as saved only after the rename succeeds.
    song.unchanged = 1;
    return 0;
}

WORD WriteSongBytes(Song& song, std::vector<std::uint8_t>& bytes) {
    // The vector is emptied first; after an error it holds the output written up to the failure.
    bytes.clear();
    MemoryOut out(bytes);
    const WORD err = SongFileWriter(song, out).run();
    song.store().ReleasePage();
    return err;
}

} // namespace sequencer

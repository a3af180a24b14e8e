#pragma once
// The frame every chunk file of the suite shares, and the one walk over its
// chunks: the song file (".RCD"), the score file (".CMP") and the standard MIDI
// file.
//
//   file head  14 bytes; the 16-bit word at offset 10 counts the chunks that
//              follow (the song and score files: signature, header length 6
//              (32), version 30 (16), chunk count (16), 2 bytes no reader uses;
//              MIDI files: "MThd", length, format, track count, division)
//   chunk      a 4-letter name, a 32-bit body length, then the body
//
// Song and score files store their integers little-endian, MIDI files
// big-endian. The walk believes no length: it reads the number of chunk heads
// the file head counts, and a chunk's body is read or skipped by its reader,
// so a length past the end fails only when a read follows (a skip runs past
// the end like a seek).
//
// Errors, the same throughout formats/: a reader or writer returns the message
// number that ends it (platform/message_numbers.h), 0 for success; a call that
// only tests something returns false.
//
// Use:
//   ChunkWalker chunks(in, ByteOrder::Little, head.chunkCount);
//   ChunkHead chunk;
//   while (chunks.next(chunk)) {
//       // read or skip exactly chunk.length body bytes (or what the kind says)
//   }
//   if (chunks.error() != 0) { /* a chunk head was cut short: 34 */ }
//
// Threads: one walk per cursor; the only state beyond it is the detail line a
// 34 leaves, kept for the calling thread (platform/file_fault.h).

#include "formats/byte_cursor.h"
#include "platform/file_fault.h"
#include "platform/message_numbers.h"
#include "platform/win_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace formats {

enum class ByteOrder { Little, Big };

inline constexpr std::size_t kFileHeadBytes = 14;
inline constexpr std::size_t kChunkCountAt = 10;
inline constexpr std::size_t kChunkHeadBytes = 8;
inline constexpr std::size_t kChunkNameBytes = 4;

// The song and score files' head: after the signature, the header length and
// the version every file of the suite carries.
inline constexpr std::uint32_t kSuiteHeaderLength = 6;
inline constexpr std::uint16_t kSuiteFileVersion = 30;

// Whether the 4 bytes at `name` are the chunk name `id` (4 letters).
bool ChunkNameIs(const std::uint8_t* name, std::string_view id);

// The five markers both suite files carry (the song file's marker chunk, the
// start of the score file's settings chunk): 32-bit little-endian times.
inline constexpr int kSuiteMarkerCount = 5;
inline constexpr std::uint32_t kSuiteMarkerBytes = 4 * kSuiteMarkerCount;
using SuiteMarkers = std::array<std::uint32_t, kSuiteMarkerCount>;
SuiteMarkers DecodeMarkers(const std::uint8_t* bytes);                // reads kSuiteMarkerBytes
void EncodeMarkers(const SuiteMarkers& markers, std::uint8_t* bytes); // writes them

struct FileHead {
    std::array<std::uint8_t, kFileHeadBytes> bytes{};
    std::uint16_t chunkCount = 0;
};

// Reads the 14-byte file head; false on a short read. The signature is not
// looked at: file-type detection chose the reader.
bool ReadFileHead(ByteCursor& in, ByteOrder order, FileHead& head);

// The head of a song or score file: `signature` (4 letters), the header length,
// the version and `chunkCount`, little-endian, the last 2 bytes 0.
std::array<std::uint8_t, kFileHeadBytes> SuiteFileHead(std::string_view signature,
                                                       std::uint16_t chunkCount);

struct ChunkHead {
    std::array<std::uint8_t, kChunkNameBytes> name{};
    std::uint32_t length = 0; // as the file says: never trusted to fit
    std::uint32_t index = 0;  // the chunk's place in the file, from 0

    bool is(std::string_view id) const { return ChunkNameIs(name.data(), id); }
};

// Walks the chunk heads a file head counts. The caller reads or skips each
// chunk's body between two calls of next().
class ChunkWalker {
public:
    ChunkWalker(ByteCursor& in, ByteOrder order, std::uint32_t chunkCount)
        : in_(in), order_(order), count_(chunkCount) {}
    ChunkWalker(const ChunkWalker&) = delete;
    ChunkWalker& operator=(const ChunkWalker&) = delete;

    // Reads the next chunk's head. False when every counted chunk was walked
    // (error() 0) or the head was cut short (error() msg::kFileError, and every
    // later call is false too).
    bool next(ChunkHead& head);
    // Whether a chunk is still to come; index() is the one next() reads.
    bool more() const { return error_ == 0 && index_ < count_; }
    std::uint32_t index() const { return index_; }
    platform::WORD error() const { return error_; }
    // Where the walk is, for a message: "chunk 3 (\"RCTR\")" while a chunk's
    // body is read (counted from 1), "the head of chunk 4" when that head was
    // cut short or none was read yet.
    std::string place() const;

    // Skips `n` body bytes: 0, or msg::kFileError when the skip cannot be made.
    platform::WORD skip(std::uint64_t n) { return in_.skip(n) ? 0 : msg::kFileError; }

private:
    ByteCursor& in_;
    ByteOrder order_;
    std::uint32_t count_;
    std::uint32_t index_ = 0;
    platform::WORD error_ = 0;
    std::array<std::uint8_t, kChunkNameBytes> name_{}; // the last head read
};

// The detail line of a 34 (platform/file_fault.h) at the cursor's place:
// "The MIDI file ends inside track 2 (byte 700 of 700)." when the bytes ran
// out, "The song file is damaged in chunk 3 ("RCTR") (byte 80 of 700)." when a
// value read there cannot be used. `file` names the kind ("MIDI file"), `place`
// where the reader was ("track 2", "its head").
std::string FileFaultLine(std::string_view file, std::string_view place, std::uint64_t at,
                          std::uint64_t size);
// Leaves that line for the cursor's place and returns msg::kFileError.
platform::WORD FileFault(const ByteCursor& in, std::string_view file, std::string_view place);
// Returns `err`; when it is msg::kFileError, leaves the line for the walk's place.
platform::WORD WithFaultDetail(platform::WORD err, const ByteCursor& in, std::string_view file,
                               const ChunkWalker& chunks);

// The whole walk of a song or score file: reads its little-endian file head,
// then hands each counted chunk's head to `onChunk`, which reads or skips
// exactly that chunk's body and returns 0 to go on or the message number that
// ends the walk. Returns that number, msg::kFileError for a cut-off file or
// chunk head, or 0 once every counted chunk was read.
// `file` names the kind for the detail line a 34 leaves ("song file").
template <class OnChunk>
platform::WORD WalkSuiteFile(ByteCursor& in, std::string_view file, OnChunk&& onChunk) {
    platform::ClearFileFaultDetail();
    FileHead head;
    if (!ReadFileHead(in, ByteOrder::Little, head)) {
        return FileFault(in, file, "its head");
    }
    ChunkWalker chunks(in, ByteOrder::Little, head.chunkCount);
    ChunkHead chunk;
    while (chunks.next(chunk)) {
        if (const platform::WORD err = onChunk(chunk); err != 0) {
            return WithFaultDetail(err, in, file, chunks);
        }
    }
    return WithFaultDetail(chunks.error(), in, file, chunks);
}

} // namespace formats

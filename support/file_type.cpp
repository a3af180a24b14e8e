#include "support/file_type.h"

#include "platform/files.h"
#include "support/string_table.h"

#include <array>
#include <cstring>

namespace support {
namespace {

bool signatureIs(const unsigned char* header, int stringId) {
    const std::string_view sig = LoadK3String(stringId);
    return std::memcmp(header, sig.data(), 4) == 0;
}

} // namespace

int FileKindOf(const unsigned char* header, int length) {
    if (header == nullptr || length < kRecognitionBytes) {
        return kKindUnknown;
    }
    if (signatureIs(header, sid::kMidiSignature)) {
        // The format word is big-endian; formats 0 and 1 only (2 is not played).
        return (header[8] == 0 && header[9] <= 1) ? int{header[9]} : int{kKindUnknown};
    }
    // The suite's own files keep a little-endian version in the same place.
    const int version = header[8] | (header[9] << 8);
    if (version > kMaxSuiteFileVersion) {
        return kKindUnknown;
    }
    if (signatureIs(header, sid::kScoreSignature)) {
        return kKindScore;
    }
    if (signatureIs(header, sid::kSongSignature)) {
        return kKindSong;
    }
    if (signatureIs(header, sid::kPlaylistSignature)) {
        return kKindPlaylist;
    }
    return kKindUnknown;
}

int GETFILETYPE(platform::HFILE file) {
    std::array<unsigned char, kRecognitionBytes> header{};
    const platform::UINT got = platform::_lread(file, header.data(), kRecognitionBytes);
    int kind = kKindUnknown;
    if (got == static_cast<platform::UINT>(kRecognitionBytes)) {
        kind = FileKindOf(header.data(), kRecognitionBytes);
    }
    if (kind == kKindUnknown || platform::_llseek(file, 0, platform::FILE_BEGIN) != 0) {
        platform::_lclose(file);
        return kKindUnknown;
    }
    return kind;
}

} // namespace support

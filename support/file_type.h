#pragma once
// Recognising a file's kind from its first 14 bytes.

#include "platform/win_types.h"

namespace support {

// Kinds of file the suite reads.
enum SongKind : int {
    kKindUnknown = -1,
    kKindMidi0 = 0,    // standard MIDI file, format 0
    kKindMidi1 = 1,    // standard MIDI file, format 1
    kKindScore = 3,    // "CMPS"
    kKindSong = 4,     // "RLCD"
    kKindPlaylist = 5, // "JKBX"
};

// The highest version of the suite's own files that this build reads.
inline constexpr int kMaxSuiteFileVersion = 30;
// How many bytes decide a file's kind.
inline constexpr int kRecognitionBytes = 14;

// Reads the first 14 bytes of the open file and returns its kind. A recognised
// file is left open at position 0; an unrecognised or short one (-1) is closed,
// so the caller must not close it again.
int GETFILETYPE(platform::HFILE file);

// The same decision over bytes already read (fewer than 14 gives -1).
int FileKindOf(const unsigned char* header, int length);

} // namespace support

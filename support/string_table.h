#pragma once
// The support library's string table: program titles, file-kind patterns and
// signatures, and every heading, text and label of the suite's message boxes.

#include <string_view>

namespace support {

// The text of string id `id`, or "" for an id that has no text.
std::string_view LoadK3String(int id);

// Texts kept outside the table.
inline constexpr std::string_view kUndefinedErrorHeading = "Undefined Error";
inline constexpr std::string_view kUndefinedErrorText = "Error Not Yet Defined";
inline constexpr std::string_view kFreeMemoryFormat = "%ld K";

// String ids other modules name.
namespace sid {
inline constexpr int kPlayerTitle = 1;
inline constexpr int kSequencerTitle = 2;
inline constexpr int kNotationTitle = 3;
inline constexpr int kScorePattern = 8;
inline constexpr int kSongPattern = 9;
inline constexpr int kPlaylistPattern = 10;
inline constexpr int kMidiPattern = 11;
inline constexpr int kMidiSignature = 12;
inline constexpr int kScoreSignature = 13;
inline constexpr int kSongSignature = 14;
inline constexpr int kPlaylistSignature = 15;
// Titles of the shared meter box.
inline constexpr int kProcessingRecordData = 44; // "Processing Record Data..."
inline constexpr int kProcessingQuantize = 45;   // "Processing Quantize Data..."
inline constexpr int kOk = 93;
inline constexpr int kCancel = 94;
inline constexpr int kYes = 95;
inline constexpr int kNo = 96;
inline constexpr int kHelp = 97;
} // namespace sid

} // namespace support

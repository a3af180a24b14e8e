#pragma once
// The suite's clipboard: the block a program puts on the clipboard (format
// 0x81) to name its clipboard file, and the two clipboard files.
//
// Block: 32-bit little-endian clipboardOffset, then the file's full path and a
// zero byte.
//
// The sequencer's clipboard file (temporary-name prefix "RCC"): no header,
// 12-byte EventRecords (formats/song_layout.h) with absolute times, latest event
// first, so the file's last record is the earliest event.
//
// The notation program's clipboard file (prefix "CPC"): no header, one record
// for each symbol, latest first: its draw list, then its 36-byte SymbolEntry
// (formats/score_layout.h), whose drawLength says how long that draw list is.
// It is read backwards from the end: an entry, then back over it and its draw
// list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formats::clip {

inline constexpr std::string_view kSequencerPrefix = "RCC";
inline constexpr std::string_view kNotationPrefix = "CPC";

// The longest path a block may name.
inline constexpr std::size_t kMaxBlockPath = 4095;

struct ClipboardBlock {
    std::uint32_t clipboardOffset = 0;
    std::string path;
};

std::vector<std::uint8_t> EncodeClipboardBlock(std::uint32_t clipboardOffset,
                                               std::string_view path);
// nullopt when the bytes are shorter than 5, hold no zero after the offset, or
// the path is empty or longer than kMaxBlockPath characters.
std::optional<ClipboardBlock> DecodeClipboardBlock(const std::vector<std::uint8_t>& bytes);

} // namespace formats::clip

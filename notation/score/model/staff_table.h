#pragma once
// The StaffTable: 64 StaffRecords in ordinary memory (slots 0-63); the first
// staffCount of them (at most 63) are in use. A record's first 62 bytes are the
// score file's staff header and are kept in that layout (formats/score_layout.h):
//   0 mute   1 channel (0 = the notes' own, 1-16)   2 volume (s8, -64..64)
//   3 transpose (s8, -64..64)   4 title[50] (zero-terminated)
//   54 staffFlags (16)   56 position (16)   58, 60 two words kept for the file
// The rest are the heads and cursors of the staff's four lists and playback's
// working fields.

#include "formats/score_layout.h"
#include "notation/score/model/list_position.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace notation {

inline constexpr int kStaffSlots = 64;
inline constexpr int kMaxStaves = 63;
using formats::score::kStaffHeaderSize;
using formats::score::kStaffTitleSize;
// Staff positions are in half staff steps; each new staff sits this far below
// the one before it, the first at this position.
inline constexpr std::uint16_t kStaffSpacing = 20;

// staffFlags bits.
inline constexpr std::uint16_t kBeamToNextStaff = 1;
inline constexpr std::uint16_t kBraceAtLeft = 2;
inline constexpr std::uint16_t kStaffShown = 4;
inline constexpr std::uint16_t kBracketAtLeft = 8;

struct StaffRecord {
    // ---- The staff header (the file's 62 bytes) --------------------------------------
    std::array<std::uint8_t, kStaffHeaderSize> header{};

    std::uint8_t mute() const { return header[0]; }
    void setMute(std::uint8_t v) { header[0] = v; }
    std::uint8_t channel() const { return header[1]; }
    void setChannel(std::uint8_t v) { header[1] = v; }
    std::int8_t volume() const { return static_cast<std::int8_t>(header[2]); }
    void setVolume(std::int8_t v) { header[2] = static_cast<std::uint8_t>(v); }
    std::int8_t transpose() const { return static_cast<std::int8_t>(header[3]); }
    void setTranspose(std::int8_t v) { header[3] = static_cast<std::uint8_t>(v); }
    // The text up to the terminating zero (at most 49 characters).
    std::string title() const;
    // Stores at most 49 characters and zeros to the end of the field.
    void setTitle(std::string_view text);
    std::uint16_t staffFlags() const;
    void setStaffFlags(std::uint16_t v);
    std::uint16_t position() const;
    void setPosition(std::uint16_t v);
    std::uint16_t extraWord(int i) const; // i 0 or 1: kept, not interpreted
    void setExtraWord(int i, std::uint16_t v);

    // ---- The symbol list (SymbolStore) -----------------------------------------------
    std::uint32_t symbolCount = 0;
    PageNumber firstPage = 0; // 0 = no symbols
    PageNumber lastPage = 0;
    std::uint32_t pageCount = 0;
    std::uint8_t playActive = 0;
    ListCursor symbolCursor;

    // ---- Clef, key and span lists: head, cursor page, time of the cursor page's
    // first mark (span marks: its first start time), and count ---------------------------
    PageNumber clefFirstPage = 0;
    PageNumber clefCursorPage = 0;
    std::uint32_t clefCursorTime = 0;
    std::uint32_t clefCount = 0;
    PageNumber keyFirstPage = 0;
    PageNumber keyCursorPage = 0;
    std::uint32_t keyCursorTime = 0;
    std::uint32_t keyCount = 0;
    PageNumber spanFirstPage = 0;
    PageNumber spanCursorPage = 0;
    std::uint32_t spanCursorTime = 0;
    std::uint32_t spanCount = 0;

    // ---- Playback ----------------------------------------------------------------------
    std::uint32_t playNextTime = 0;
    PageNumber playPage = 0;
    std::uint16_t playIndex = 0;

    // Every field 0, the header included.
    void Clear() { *this = StaffRecord{}; }
};

using StaffTable = std::array<StaffRecord, kStaffSlots>;

// "Staff %d" with the 1-based staff number.
std::string DefaultStaffTitle(int staffNumber);

} // namespace notation

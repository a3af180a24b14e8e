#pragma once
// DrawLists: the drawing commands of one symbol, a sequence of DrawItems, each
// a 16-bit command followed by 16-bit operands. Item sizes in bytes:
//   1, 14 -> 8     2, 3, 7 -> 6     4, 8, 9, 16 -> 10     10, 12 -> 18     11 -> 20
//   15 -> text length (its second operand) + 10, rounded down to even
//   5, 6, 13 -> 2 (never written by this program; read as items that draw nothing)
// Any other command cannot be walked over: a walk stops there.
//
// EditDrawItem changes one entry's DrawList in place inside its symbol page,
// keeping the page's used and free bytes and the later entries' drawOffsets.

#include "notation/score/model/list_position.h"

#include <cstdint>
#include <span>

namespace notation {

class Score;

inline constexpr std::uint16_t kTieArcAboveItem = 8;
inline constexpr std::uint16_t kTieArcBelowItem = 9;

// Size of the item at the start of `bytes`, 0 when it cannot be walked (an
// unknown command, or fewer bytes than the item needs).
std::uint32_t DrawItemSize(std::span<const std::uint8_t> bytes);

// Offset of the first item whose command is `command`, walking item by item;
// -1 when the walk gives up or ends first.
int FindDrawItem(std::span<const std::uint8_t> drawList, std::uint16_t command);

// The in-place edits of one item.
enum class DrawEdit {
    Delete,      // the item goes; later items, entries' drawOffsets and page counts follow
    SetOperand1, // value into its first operand
    SetOperand2,
    SetOperand3,
    ReplaceHead, // its first 10 bytes from `head` (10 bytes; items of at least 10 bytes)
    FlipTieArc,  // 8 <-> 9, with flags bit 0x80 set for 8 and cleared for 9
    ReadOperand1,
    ReadOperand3,
};

struct DrawEditResult {
    bool found = false;     // an item with the command was found and the edit applied
    std::int16_t value = 0; // the operand read
};

// Edits the first item with `command` in the DrawList of the entry at `at` (a
// position of the symbol store). An item that lacks the operand asked for (a
// 6-byte item has no third operand) or is shorter than 10 bytes for
// ReplaceHead counts as not found and is left alone. Returns false only on a
// page failure (Score::lastError()).
bool EditDrawItem(Score& score, ListPosition at, std::uint16_t command, DrawEdit edit,
                  std::int16_t value, DrawEditResult& result,
                  std::span<const std::uint8_t> head = {});

} // namespace notation

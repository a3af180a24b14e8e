/*
 * A symbol entry's drawing is a packed run of items in its page's draw area. Each item starts with
 * a 16-bit command, which either fixes the item's size or, for text, is followed by a length field
 * that gives it. DrawItemSize and FindDrawItem walk that run from its start. EditDrawItem loads
 * the entry, finds the first item with a given command and applies one edit to it. EditDrawItem
 * returns false only when the page cannot be had; when no item or operand is there, it returns
 * true with result.found left false.
 */
#include "notation/score/model/draw_list.h"

#include "notation/score/model/entry_page.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_entry.h"
#include "platform/le_bytes.h"

#include <cstring>

namespace notation {
namespace {

// Bytes of an item by its command; 0 for text items (sized by their length)
// and for commands that cannot be walked over.
std::uint32_t FixedItemSize(std::uint16_t command) {
    // Unlisted commands give 0, which stops any walk at that item.
    switch (command) {
    case 5:
    case 6:
    case 13:
        return 2;
    case 2:
    case 3:
    case 7:
        return 6;
    case 1:
    case 14:
        return 8;
    case 4:
    case 8:
    case 9:
    case 16:
        return 10;
    case 10:
    case 12:
        return 18;
    case 11:
        return 20;
    default:
        return 0;
    }
}

constexpr std::uint16_t kTextItem = 15;

} // namespace

std::uint32_t DrawItemSize(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) {
        return 0;
    }
    const std::uint16_t command = platform::LoadLE16(bytes.data());
    std::uint32_t size = FixedItemSize(command);
    if (command == kTextItem) {
        if (bytes.size() < 6) {
            return 0;
        }
        // A text item's size is its length field at byte 4 plus 10, with the low bit cleared, so a
        // length of 6 gives 16 bytes.
        size = (platform::LoadLE16(bytes.data() + 4) + 10u) & ~1u;
    }
    // An item that runs past the given bytes also counts as 0.
    return size <= bytes.size() ? size : 0;
}

int FindDrawItem(std::span<const std::uint8_t> drawList, std::uint16_t command) {
    std::size_t at = 0;
    while (at + 2 <= drawList.size()) {
        if (platform::LoadLE16(drawList.data() + at) == command) {
            // The first item with the command is returned, but only if it fits in what remains. An
            // item of size 0 before it ends the search with -1.
            return DrawItemSize(drawList.subspan(at)) != 0 ? static_cast<int>(at) : -1;
        }
        const std::uint32_t size = DrawItemSize(drawList.subspan(at));
        if (size == 0) {
            return -1;
        }
        at += size;
    }
    return -1;
}

bool EditDrawItem(Score& score, ListPosition at, std::uint16_t command, DrawEdit edit,
                  std::int16_t value, DrawEditResult& result, std::span<const std::uint8_t> head) {
    store::PageStore& store = score.symbolStore;
    result = DrawEditResult{};
    std::uint8_t* page = EntryPage(score, store, at);
    if (page == nullptr) {
        return false;
    }
    const std::uint32_t count = EntryCount(page);
    std::uint8_t* slot = SymbolEntryAt(page, at.index);
    SymbolEntry entry = SymbolEntry::Load(slot);
    const std::uint32_t used = SymbolUsedBytes(page);
    // The check is written as a subtraction so that offset plus length cannot overflow; a slice
    // outside the used bytes is left untouched.
    if (entry.drawOffset > used || entry.drawLength > used - entry.drawOffset) {
        return true; // nothing walkable
    }
    std::uint8_t* list = DrawArea(page) + entry.drawOffset;
    const int found = FindDrawItem(std::span<const std::uint8_t>(list, entry.drawLength), command);
    if (found < 0) {
        return true;
    }
    std::uint8_t* item = list + found;
    const std::uint32_t size =
        DrawItemSize(std::span<const std::uint8_t>(item, entry.drawLength - found));
    // Operand k (1-based) sits at 2k; an item without it is left alone.
    const auto operand = [&](std::uint32_t k) -> std::uint8_t* {
        // For example, an item of 6 bytes has operands 1 and 2, while operand 3 needs at least 8
        // bytes.
        return 2 * k + 2 <= size ? item + 2 * k : nullptr;
    };
    switch (edit) {
    case DrawEdit::Delete: {
        // tail is every used byte after the item, including later entries' draw lists, and all of
        // it moves down by size.
        const std::uint32_t tail = used - (entry.drawOffset + found + size);
        std::memmove(item, item + size, tail);
        // The size bytes vacated at the end of the used area are zeroed.
        std::memset(DrawArea(page) + used - size, 0, size);
        entry.drawLength = static_cast<std::uint16_t>(entry.drawLength - size);
        if (entry.itemCount > 0) {
            --entry.itemCount;
        }
        entry.Store(slot);
        for (std::uint32_t k = at.index + 1; k < count; ++k) {
            std::uint8_t* later = SymbolEntryAt(page, k);
            // Each later entry on the page has the 16-bit value at its byte 34 lowered by size,
            // matching the bytes that moved.
            platform::StoreLE16(later + 34,
                                static_cast<std::uint16_t>(platform::LoadLE16(later + 34) - size));
        }
        SetSymbolUsedBytes(page, used - size);
        SetSymbolFreeBytes(page, SymbolFreeBytes(page) + size);
        break;
    }
    case DrawEdit::SetOperand1:
    case DrawEdit::SetOperand2:
    case DrawEdit::SetOperand3: {
        const std::uint32_t k = edit == DrawEdit::SetOperand1   ? 1
                                : edit == DrawEdit::SetOperand2 ? 2
                                                                : 3;
        std::uint8_t* field = operand(k);
        if (field == nullptr) {
            return true;
        }
        platform::StoreLE16(field, static_cast<std::uint16_t>(value));
        break;
    }
    case DrawEdit::ReplaceHead:
        if (size < 10 || head.size() < 10) {
            return true;
        }
        {
            // A head that would change the item's size would break the walk
            // over every later item; it is not taken.
            std::uint8_t saved[10];
            std::memcpy(saved, item, 10);
            std::memcpy(item, head.data(), 10);
            if (DrawItemSize(std::span<const std::uint8_t>(item, entry.drawLength - found)) !=
                size) {
                std::memcpy(item, saved, 10);
                return true;
            }
        }
        break;
    case DrawEdit::FlipTieArc:
        // The item's command and the entry's kTieArcAbove flag are swapped together, so they keep
        // agreeing.
        if (command == kTieArcAboveItem) {
            platform::StoreLE16(item, kTieArcBelowItem);
            entry.flags &= ~kTieArcAbove;
        } else if (command == kTieArcBelowItem) {
            platform::StoreLE16(item, kTieArcAboveItem);
            entry.flags |= kTieArcAbove;
        } else {
            return true;
        }
        entry.Store(slot);
        break;
    case DrawEdit::ReadOperand1:
    case DrawEdit::ReadOperand3: {
        std::uint8_t* field = operand(edit == DrawEdit::ReadOperand1 ? 1 : 3);
        if (field == nullptr) {
            return true;
        }
        // Reads change nothing, so they return before the page is marked dirty.
        result.value = static_cast<std::int16_t>(platform::LoadLE16(field));
        result.found = true;
        return true;
    }
    }
    MarkPageDirty(page);
    result.found = true;
    return true;
}

} // namespace notation

// The discard notification procedures (the old K3_MEM library).
//
// They run inside the memory manager's allocation, so they touch nothing but the
// block they are given and the file named in it: no allocation, no store state,
// no text beyond the path already in the block. The file is opened and closed
// around each write, because no handle could be kept across discards.

#include "store/mem_notify.h"

#include "platform/files.h"
#include "platform/le_bytes.h"

#include <cstdint>
#include <cstring>

namespace store {
namespace {

using platform::BOOL;
using platform::HFILE;
using platform::HGLOBAL;

struct PageLayout {
    std::uint32_t pageSize;
    std::uint32_t numberSize; // width of pageNumber at offset 0
    std::uint32_t dirtyOffset;
};

constexpr PageLayout kSequencerPages{1024, 2, 8};
constexpr PageLayout kScorePages{2048, 4, 14};
constexpr std::int64_t kMaxOffset = 0x7FFFFFFF;

BOOL WriteBack(HGLOBAL block, const PageLayout& layout) {
    auto* base = static_cast<std::uint8_t*>(platform::GlobalLock(block));
    if (base == nullptr) {
        // Unknown, discarded or not lockable: there is no page to look at, and
        // keeping the block is the answer that cannot lose one.
        return 0;
    }
    // The path ends at the first zero byte; the page must fill the rest exactly,
    // or this is not a page of this layout and its dirty byte is somewhere else.
    const std::uint32_t size = platform::GlobalSize(block);
    const void* end = std::memchr(base, 0, size);
    if (end == nullptr || end == base) {
        platform::GlobalUnlock(block);
        return 0;
    }
    const auto headerLength =
        static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(end) - base) + 1;
    if (size - headerLength != layout.pageSize) {
        platform::GlobalUnlock(block);
        return 0;
    }
    std::uint8_t* page = base + headerLength;
    if (page[layout.dirtyOffset] == 0) {
        platform::GlobalUnlock(block);
        return 1;
    }
    const HFILE file =
        platform::_lopen(reinterpret_cast<const char*>(base), platform::OF_READWRITE);
    if (file == platform::HFILE_ERROR) {
        platform::GlobalUnlock(block);
        return 0;
    }
    const std::uint32_t number =
        layout.numberSize == 2 ? platform::LoadLE16(page) : platform::LoadLE32(page);
    // Page 0 or a place past a 32-bit offset is a place no seek reaches: the
    // page is kept rather than written anywhere else.
    const std::int64_t offset = (static_cast<std::int64_t>(number) - 1) * layout.pageSize;
    if (offset < 0 || offset > kMaxOffset ||
        platform::_llseek(file, static_cast<platform::LONG>(offset), platform::FILE_BEGIN) !=
            offset) {
        platform::GlobalUnlock(block);
        platform::_lclose(file);
        return 0;
    }
    // The file's copy is clean by definition, so the flag goes out cleared.
    page[layout.dirtyOffset] = 0;
    if (platform::_lwrite(file, page, layout.pageSize) != layout.pageSize) {
        page[layout.dirtyOffset] = 1;
        platform::GlobalUnlock(block);
        platform::_lclose(file);
        return 0;
    }
    platform::_lclose(file);
    platform::GlobalUnlock(block);
    return 1;
}

} // namespace

BOOL R3MEMNOTIFYPROC(HGLOBAL block) {
    return WriteBack(block, kSequencerPages);
}

BOOL C3MEMNOTIFYPROC(HGLOBAL block) {
    return WriteBack(block, kScorePages);
}

platform::GNOTIFYPROC NotifyProcFor(std::uint32_t pageSize) {
    switch (pageSize) {
    case 1024:
        return &R3MEMNOTIFYPROC;
    case 2048:
        return &C3MEMNOTIFYPROC;
    default:
        return nullptr;
    }
}

} // namespace store

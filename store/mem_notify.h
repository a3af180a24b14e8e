#pragma once
// The discard notification procedures of the page caches. The platform calls the
// program's procedure (registered once with GlobalNotify) before it discards a
// cache block; the stores also call it when they reuse a slot. A block holds the
// temporary file's zero-terminated path followed by the page. A dirty page is
// written back to its place in that file.
//
// Returns 1 when the block may be discarded (the page was clean or has been
// written), 0 when it must be kept (the page stays dirty). Never allocates and
// never calls a store: it runs inside memory allocation. A block that is not a
// page block of the procedure's page size (no path, or another size) is kept:
// it cannot be read in this layout, so nothing about it can be decided.

#include "platform/globalmem.h"
#include "platform/win_types.h"

#include <cstdint>

namespace store {

// For 1024-byte pages (16-bit page numbers, dirty byte at 8): the sequencer.
platform::BOOL R3MEMNOTIFYPROC(platform::HGLOBAL block);
// For 2048-byte pages (32-bit page numbers, dirty byte at 14): the notation program.
platform::BOOL C3MEMNOTIFYPROC(platform::HGLOBAL block);

// The procedure for a page size: R3MEMNOTIFYPROC for 1024, C3MEMNOTIFYPROC for
// 2048, nullptr for any other.
platform::GNOTIFYPROC NotifyProcFor(std::uint32_t pageSize);

} // namespace store

// The file half of the page caches: the temporary page file.
//
// The file holds each page at (number - 1) * pageSize. Only two kinds of
// write reach it: a load that appends a new zero page at the file's end, here,
// and the notification procedure's write-back of a dirty page at its own place
// (mem_notify.cpp), which runs when the memory manager wants the block or when
// a cache reuses it. Reads happen only on a load.
//
// Invariant 9 (the numbering of page_cache.cpp): a page is written only at its
// own place. Its pageNumber is the number it was asked for as: LoadPage sets it
// after reading, because the file's copy of a page never written there (a hole,
// in the record buffer) reads as zeros and would send the write-back to offset
// -pageSize or, worse, to another page's place.
//
// Whether a page lies past the end is decided from fileSize, the cache's own
// count of what it has written: a short append leaves fileSize unchanged, so
// the next request appends the page again over the partial one.

#include "platform/message_numbers.h"
#include "store/page_file_internal.h"

#include <cstring>

namespace store::detail {

using platform::GlobalLock;
using platform::GlobalUnlock;
using platform::HFILE;
using platform::HFILE_ERROR;

WORD CreateTempFile(const char* prefix, platform::OFSTRUCT& reopen) {
    std::string name;
    if (platform::GetTempFileName(prefix, 0, name) == 0) {
        return msg::kTempFile;
    }
    const HFILE file =
        platform::OpenFile(name.c_str(), reopen, platform::OF_CREATE | platform::OF_READWRITE);
    if (file == HFILE_ERROR) {
        // The name was taken by an empty file; do not leave it behind.
        platform::OFSTRUCT scratch;
        platform::OpenFile(name.c_str(), scratch, platform::OF_DELETE);
        return msg::kTempFile;
    }
    platform::_lclose(file);
    return 0;
}

WORD TruncateTempFile(const std::string& path, platform::OFSTRUCT& reopen) {
    const HFILE file =
        platform::OpenFile(path.c_str(), reopen, platform::OF_CREATE | platform::OF_READWRITE);
    if (file == HFILE_ERROR) {
        return msg::kTempFile;
    }
    platform::_lclose(file);
    return 0;
}

void DeleteTempFile(const std::string& path) {
    if (!path.empty()) {
        platform::OFSTRUCT of;
        platform::OpenFile(path.c_str(), of, platform::OF_DELETE);
    }
}

std::uint32_t HeaderLength(const std::string& path) {
    return path.empty() ? 0 : static_cast<std::uint32_t>(path.size()) + 1;
}

bool PastEnd(const StoreParams& p, PageNumber n, std::uint32_t fileSize) {
    return static_cast<std::uint64_t>(n - 1) * p.pageSize >= fileSize;
}

WORD LoadPage(const StoreParams& p, platform::OFSTRUCT& reopen, std::uint32_t headerLength,
              HGLOBAL block, PageNumber n, bool append, std::uint8_t*& page) {
    page = nullptr;
    auto* base = static_cast<std::uint8_t*>(GlobalLock(block));
    if (base == nullptr) {
        platform::GlobalFree(block);
        return msg::kLock;
    }
    std::uint8_t* const at = base + headerLength;
    SetPageNumber(p, at, n);
    std::memcpy(base, reopen.szPathName.c_str(), headerLength);
    const HFILE file =
        platform::OpenFile(nullptr, reopen, platform::OF_REOPEN | platform::OF_READWRITE);
    if (file == HFILE_ERROR) {
        GlobalUnlock(block);
        platform::GlobalFree(block);
        return msg::kTempFile;
    }
    auto failWith = [&](WORD error) {
        platform::_lclose(file);
        GlobalUnlock(block);
        platform::GlobalFree(block);
        return error;
    };
    const auto offset = static_cast<platform::LONG>((n - 1) * p.pageSize);
    if (platform::_llseek(file, offset, platform::FILE_BEGIN) != offset) {
        return failWith(msg::kTempSeek);
    }
    if (append) {
        if (platform::_lwrite(file, at, p.pageSize) != p.pageSize) {
            return failWith(msg::kTempWrite);
        }
    } else {
        if (platform::_lread(file, at, p.pageSize) != p.pageSize) {
            return failWith(msg::kTempRead);
        }
        // Invariant 9: the number is the one asked for, whatever the file held.
        SetPageNumber(p, at, n);
    }
    platform::_lclose(file);
    page = at;
    return 0;
}

} // namespace store::detail

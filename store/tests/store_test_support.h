#pragma once
// Helpers shared by the store tests and benchmarks: a private temporary folder per
// test, page contents the tests recognise, and direct reads of a store's file.

#include "platform/files.h"
#include "platform/globalmem.h"
#include "store/page_store.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace store::test {

// Points $TMPDIR at a fresh folder for the object's life, so temporary files of
// different tests (and of tests run in parallel) never meet; removes it after.
class PrivateTempDir {
public:
    PrivateTempDir() {
        namespace fs = std::filesystem;
        if (const char* tmp = std::getenv("TMPDIR")) {
            old_ = tmp;
        }
        std::string pattern = (fs::temp_directory_path() / "store_test.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            dir_ = pattern;
            ::setenv("TMPDIR", dir_.c_str(), 1);
        }
    }
    ~PrivateTempDir() {
        if (old_) {
            ::setenv("TMPDIR", old_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        std::error_code ignored;
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::optional<std::string> old_;
};

// The positive number in environment variable `name`, or `fallback` when it is
// unset, empty or not a positive number.
inline long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != nullptr && *end == '\0' && value > 0) ? value : fallback;
}

// Where a page's bytes past its header start.
inline constexpr std::uint32_t kPayload = 16;

// Page contents the tests recognise: byte i of the payload is seed + i. Fill
// marks the page dirty.
inline void Fill(const StoreParams& p, std::uint8_t* page, std::uint8_t seed) {
    for (std::uint32_t i = kPayload; i < p.pageSize; ++i) {
        page[i] = static_cast<std::uint8_t>(seed + i);
    }
    MarkDirty(p, page);
}

inline bool HasFill(const StoreParams& p, const std::uint8_t* page, std::uint8_t seed) {
    for (std::uint32_t i = kPayload; i < p.pageSize; ++i) {
        if (page[i] != static_cast<std::uint8_t>(seed + i)) {
            return false;
        }
    }
    return true;
}

// The whole file as it is on disk now (empty when it does not exist).
inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Page n's bytes as the file holds them (zeros for what lies past its end).
inline std::vector<std::uint8_t> FilePage(const std::vector<std::uint8_t>& file, std::uint32_t n,
                                          std::uint32_t pageSize) {
    std::vector<std::uint8_t> page(pageSize, 0);
    const std::size_t start = static_cast<std::size_t>(n - 1) * pageSize;
    for (std::size_t i = 0; i < pageSize && start + i < file.size(); ++i) {
        page[i] = file[start + i];
    }
    return page;
}

// A copy of the page held in a cache block (nullopt when the block is discarded
// or cannot be locked). Locks and unlocks the block once.
inline std::optional<std::vector<std::uint8_t>> BlockPage(platform::HGLOBAL block,
                                                          std::uint32_t pageSize) {
    auto* base = static_cast<const std::uint8_t*>(platform::GlobalLock(block));
    if (base == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t size = platform::GlobalSize(block);
    std::vector<std::uint8_t> page(base + (size - pageSize), base + size);
    platform::GlobalUnlock(block);
    return page;
}

inline bool BlockDiscarded(platform::HGLOBAL block) {
    return (platform::GlobalFlags(block) & platform::GMEM_DISCARDED) != 0;
}

inline unsigned LockCount(platform::HGLOBAL block) {
    return platform::GlobalFlags(block) & platform::GMEM_LOCKCOUNT;
}

} // namespace store::test

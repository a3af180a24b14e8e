#pragma once
// Saving a file so that a failure never loses the old one: the bytes go to a new
// file beside the target, which is flushed to disk and only then renamed over
// the target. Also the byte sink the file writers put their bytes into, so the
// same writer can fill a file or memory.

#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// Where a file writer's bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False when the bytes could not be written.
    virtual bool put(const std::uint8_t* bytes, std::size_t n) = 0;

    // An 8-byte chunk head: the 4-letter name, then the body's length (little-endian).
    bool chunkHead(const char* name, std::uint32_t length);
};

// Collects the bytes in a vector.
class MemorySink final : public ByteSink {
public:
    explicit MemorySink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool put(const std::uint8_t* bytes, std::size_t n) override;

private:
    std::vector<std::uint8_t>& bytes_;
};

// Puts a file's bytes into the sink; returns 0 or the writer's own error code.
using FileContents = std::function<WORD(ByteSink&)>;

// Saves `path` with the bytes `write` puts. Returns 0, the code `write`
// returned, or `saveError` when the new file cannot be created or a write, the
// flush to disk, the close or the rename fails. On failure the new file is
// removed and the target is left as it was.
WORD SaveBeside(const char* path, WORD saveError, const FileContents& write);

} // namespace platform

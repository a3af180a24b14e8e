// Saves through a new file beside the target, replaced over it only once every
// byte is written and on disk.

#include "platform/safe_save.h"

#include "platform/files.h"
#include "platform/le_bytes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kChunkHeadBytes = 8;
constexpr std::size_t kWriteBuffer = 64 * 1024;

// Collects bytes and hands them to the file in large writes.
class BufferedFile final : public ByteSink {
public:
    explicit BufferedFile(HFILE file) : file_(file) { buffer_.reserve(kWriteBuffer); }

    bool put(const std::uint8_t* bytes, std::size_t n) override {
        if (buffer_.size() + n > kWriteBuffer && !flush()) {
            return false;
        }
        buffer_.insert(buffer_.end(), bytes, bytes + n);
        return true;
    }

    bool flush() {
        if (buffer_.empty()) {
            return true;
        }
        const auto n = static_cast<UINT>(buffer_.size());
        const UINT wrote = _lwrite(file_, buffer_.data(), n);
        buffer_.clear();
        return wrote == n;
    }

private:
    HFILE file_;
    std::vector<std::uint8_t> buffer_;
};

void removeFile(const std::string& path) {
    OFSTRUCT of;
    OpenFile(path.c_str(), of, OF_DELETE);
}

} // namespace

bool ByteSink::chunkHead(const char* name, std::uint32_t length) {
    std::array<std::uint8_t, kChunkHeadBytes> head{};
    std::copy_n(name, 4, head.begin());
    StoreLE32(head.data() + 4, length);
    return put(head.data(), head.size());
}

bool MemorySink::put(const std::uint8_t* bytes, std::size_t n) {
    bytes_.insert(bytes_.end(), bytes, bytes + n);
    return true;
}

WORD SaveBeside(const char* path, WORD saveError, const FileContents& write) {
    // The new file sits in the target's folder, so the rename never crosses
    // file systems.
    const std::string temp = std::string(path) + "." + std::to_string(::getpid()) + ".sav";
    const HFILE file = _lcreat(temp.c_str(), 0);
    if (file == HFILE_ERROR) {
        return saveError;
    }
    BufferedFile out(file);
    WORD err = write(out);
    if (err == 0 && !out.flush()) {
        err = saveError;
    }
    if (err == 0 && ::fsync(file) != 0) {
        err = saveError;
    }
    if (_lclose(file) != 0 && err == 0) {
        err = saveError;
    }
    if (err == 0 && std::rename(temp.c_str(), path) != 0) {
        err = saveError;
    }
    if (err != 0) {
        removeFile(temp);
    }
    return err;
}

} // namespace platform

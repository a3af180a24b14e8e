#include "formats/chunk_walker.h"

#include "platform/le_bytes.h"
#include "platform/message_numbers.h"

#include <algorithm>
#include <cstring>

namespace formats {
namespace {

std::uint32_t Load32(const std::uint8_t* p, ByteOrder order) {
    return order == ByteOrder::Little ? platform::LoadLE32(p) : platform::LoadBE32(p);
}
std::uint16_t Load16(const std::uint8_t* p, ByteOrder order) {
    return order == ByteOrder::Little ? platform::LoadLE16(p) : platform::LoadBE16(p);
}

} // namespace

bool ChunkNameIs(const std::uint8_t* name, std::string_view id) {
    return id.size() == kChunkNameBytes && std::memcmp(name, id.data(), kChunkNameBytes) == 0;
}

bool ReadFileHead(ByteCursor& in, ByteOrder order, FileHead& head) {
    if (!in.read(head.bytes.data(), head.bytes.size())) {
        return false;
    }
    head.chunkCount = Load16(head.bytes.data() + kChunkCountAt, order);
    return true;
}

std::array<std::uint8_t, kFileHeadBytes> SuiteFileHead(std::string_view signature,
                                                       std::uint16_t chunkCount) {
    std::array<std::uint8_t, kFileHeadBytes> head{};
    std::copy_n(signature.begin(), std::min(signature.size(), kChunkNameBytes), head.begin());
    platform::StoreLE32(head.data() + 4, kSuiteHeaderLength);
    platform::StoreLE16(head.data() + 8, kSuiteFileVersion);
    platform::StoreLE16(head.data() + kChunkCountAt, chunkCount);
    return head;
}

bool ChunkWalker::next(ChunkHead& head) {
    if (!more()) {
        return false;
    }
    std::array<std::uint8_t, kChunkHeadBytes> bytes{};
    if (!in_.read(bytes.data(), bytes.size())) {
        // Nothing after a cut head can be trusted to be a chunk.
        error_ = msg::kFileError;
        return false;
    }
    std::copy_n(bytes.begin(), kChunkNameBytes, head.name.begin());
    head.length = Load32(bytes.data() + kChunkNameBytes, order_);
    head.index = index_++;
    return true;
}

} // namespace formats

#include "formats/clipboard_layout.h"

#include "platform/le_bytes.h"

#include <algorithm>

namespace formats::clip {

std::vector<std::uint8_t> EncodeClipboardBlock(std::uint32_t clipboardOffset,
                                               std::string_view path) {
    std::vector<std::uint8_t> block(4 + path.size() + 1, 0);
    platform::StoreLE32(block.data(), clipboardOffset);
    std::copy(path.begin(), path.end(), block.begin() + 4);
    return block;
}

std::optional<ClipboardBlock> DecodeClipboardBlock(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 5) {
        return std::nullopt;
    }
    const auto start = bytes.begin() + 4;
    const auto zero = std::find(start, bytes.end(), 0);
    const auto length = static_cast<std::size_t>(zero - start);
    if (zero == bytes.end() || length == 0 || length > kMaxBlockPath) {
        return std::nullopt;
    }
    return ClipboardBlock{platform::LoadLE32(bytes.data()), std::string(start, zero)};
}

} // namespace formats::clip

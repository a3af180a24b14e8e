// JSON output pieces the dump commands share.

#include "json_out.h"

#include <cinttypes>

namespace sonavel_tool {

void PrintJsonString(std::FILE* out, const std::string& s) {
    std::fputc('"', out);
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            std::fputc('\\', out);
            std::fputc(c, out);
        } else if (c < 0x20 || c >= 0x7F) {
            std::fprintf(out, "\\u%04x", c);
        } else {
            std::fputc(c, out);
        }
    }
    std::fputc('"', out);
}

void PrintNumbers(std::FILE* out, std::span<const std::uint32_t> numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::fprintf(out, "%s%" PRIu32, i == 0 ? "" : ", ", numbers[i]);
    }
}

} // namespace sonavel_tool

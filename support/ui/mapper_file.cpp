#include "support/ui/mapper_file.h"

#include "platform/safe_save.h"

#include <filesystem>

namespace support::ui {

std::string FormatMapperTable(const platform::mm::MapperTable& table) {
    std::string text = "; Sonavel MIDI mapper: which output device plays each MIDI channel.\n"
                       "[Channels]\n";
    for (std::size_t c = 0; c < table.routes.size(); ++c) {
        const platform::mm::ChannelRoute& r = table.routes[c];
        text += std::to_string(c + 1) + " = ";
        if (r.device == platform::mm::kChannelNotPlayed) {
            text += "none";
        } else {
            text += std::to_string(r.device) + ", " + std::to_string(r.channel + 1);
        }
        text += '\n';
    }
    return text;
}

bool SaveMapperTable(const platform::mm::MapperTable& table, const std::string& path) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
    }
    const std::string text = FormatMapperTable(table);
    constexpr platform::WORD kFailed = 1;
    return platform::SaveBeside(path.c_str(), kFailed, [&text](platform::ByteSink& sink) {
               return sink.put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())
                          ? platform::WORD{0}
                          : kFailed;
           }) == 0;
}

} // namespace support::ui

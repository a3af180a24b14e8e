#include "sequencer/program/window_title.h"

#include "sequencer/model/song.h"

namespace sequencer {

std::string_view FileNameOf(std::string_view path) {
    // Names typed in the file dialogs may use either separator.
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string WindowTitle(std::string_view path, bool changed) {
    std::string title(kTitlePrefix);
    title += path.empty() ? kUnnamedSong : FileNameOf(path);
    if (changed) {
        title += '*';
    }
    return title;
}

} // namespace sequencer

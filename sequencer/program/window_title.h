#pragma once
// The main window's title text: the program's name, the song file's name
// without its folders ("unnamed.rcd" for a song without a file) and a '*'
// while the song has changes that are not saved.

#include <string>
#include <string_view>

namespace sequencer {

// The last piece of `path` after its final '/' (or '\'); the path itself when
// it has none.
std::string_view FileNameOf(std::string_view path);

// "Sonavel Plus Reelcord 3.0 - minuet.mid", with "*" after the name while
// `changed`; an empty `path` names the song "unnamed.rcd".
std::string WindowTitle(std::string_view path, bool changed);

} // namespace sequencer

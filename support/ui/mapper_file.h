#pragma once
// Writing the MIDI mapper's channel table back to its file (the reader is
// platform::mm::ParseMapperTable / LoadMapperTable). Plain C++.

#include "platform/midi_mapper.h"

#include <string>

namespace support::ui {

// The file text for `table`: a comment line, "[Channels]", then one line per
// channel ("1 = 0, 1", "16 = none"). ParseMapperTable reads it back unchanged.
std::string FormatMapperTable(const platform::mm::MapperTable& table);

// Saves `table` to `path` through a new file renamed over the old one,
// creating the folder when needed. False (the old file kept) on failure.
bool SaveMapperTable(const platform::mm::MapperTable& table, const std::string& path);

} // namespace support::ui

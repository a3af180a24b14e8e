/*
 * Reads the mapper's channel table, which gives each of the 16 channels an output device number
 * (or "none") and optionally a different target channel. ParseMapperTable accepts "channel =
 * device[,channel]" lines under an optional [Channels] header, with '#' line comments and ';'
 * trailing comments. Any bad line or repeated channel rejects the whole table with MIDIERR_NOMAP.
 * LoadMapperTable finds mapper.ini beside the profile file or else in the user's config directory,
 * and treats a missing file as the default table.
 */
#include "platform/midi_mapper.h"

#include "platform/profile.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::mm {
namespace {

namespace fs = std::filesystem;

// Larger files are refused outright rather than read in part.
constexpr std::size_t kMaxMapperFileBytes = 64 * 1024;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A whole decimal number within [low, high], nothing else.
bool ParseNumber(std::string_view s, int low, int high, int* out) {
    s = Trim(s);
    int value = 0;
    // from_chars accepts neither a leading '+' nor spaces, hence the trim first. The end check
    // rejects trailing text, so "12x" fails while " 7 " gives 7.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < low ||
        value > high) {
        return false;
    }
    *out = value;
    return true;
}

// Parses "device[,channel]" with a 1-based channel. For example, "3,10" on channel 1 gives device
// 3 and channel index 9, while "3" alone keeps ownChannel.
bool ParseRoute(std::string_view value, std::uint8_t ownChannel, ChannelRoute* route) {
    std::string_view device = value;
    std::string_view channel;
    if (const std::size_t comma = value.find(','); comma != std::string_view::npos) {
        device = value.substr(0, comma);
        channel = value.substr(comma + 1);
    }
    ChannelRoute r{0, ownChannel};
    if (EqualsNoCase(Trim(device), "none")) {
        r.device = kChannelNotPlayed;
    } else if (!ParseNumber(device, 0, 255, &r.device)) {
        return false;
    }
    if (!channel.empty()) {
        int c = 0;
        if (!ParseNumber(channel, 1, 16, &c)) {
            return false;
        }
        r.channel = static_cast<std::uint8_t>(c - 1);
    }
    *route = r;
    return true;
}

} // namespace

MMRESULT ParseMapperTable(std::string_view text, MapperTable* out) {
    MapperTable table;
    bool named[16] = {};
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // This runs before the ';' cut, so '#' starts a comment only as the line's first non-blank
        // character.
        if (Trim(line).starts_with('#')) {
            continue;
        }
        line = Trim(line.substr(0, line.find(';')));
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            // Lines before the header count as [Channels] too.
            if (line.back() != ']' ||
                !EqualsNoCase(Trim(line.substr(1, line.size() - 2)), "Channels")) {
                return MIDIERR_NOMAP;
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            return MIDIERR_NOMAP;
        }
        const std::string_view value = line.substr(eq + 1);
        int channel = 0;
        // The named flags catch a channel that is given twice, even if both lines agree.
        if (!ParseNumber(line.substr(0, eq), 1, 16, &channel) || named[channel - 1]) {
            return MIDIERR_NOMAP;
        }
        named[channel - 1] = true;
        if (!ParseRoute(value, static_cast<std::uint8_t>(channel - 1),
                        &table.routes[static_cast<std::size_t>(channel - 1)])) {
            return MIDIERR_NOMAP;
        }
    }
    *out = table;
    return MMSYSERR_NOERROR;
}

std::string MapperFilePath() {
    const std::string ini = FindProfileFile();
    if (!ini.empty()) {
        const fs::path beside = fs::path(ini).parent_path() / "mapper.ini";
        std::error_code ec;
        // A failed check counts as absent and falls through to the config directory.
        if (fs::exists(beside, ec)) {
            return beside.string();
        }
    }
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = fs::path(home) / ".config";
    }
    return (config / "sonavel" / "mapper.ini").string();
}

MMRESULT LoadMapperTable(MapperTable* out) {
    const std::string path = MapperFilePath();
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        *out = MapperTable();
        return MMSYSERR_NOERROR;
    }
    std::ifstream in(path, std::ios::binary);
    // On a size error, ec is set, so an unreadable size is refused as well.
    if (!in || fs::file_size(path, ec) > kMaxMapperFileBytes || ec) {
        return MIDIERR_NOMAP;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMapperTable(text.str(), out);
}

} // namespace platform::mm

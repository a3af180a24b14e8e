/*
 * Resolves the SoundFont path and the synth gain from K3.INI. ChooseSoundFont tries the configured
 * file first, then three known names in the search folder, then the alphabetically first other
 * readable .sf2 file. DefaultSoundFont reads SOUNDFONT from [Sonavel] and warns once on stderr
 * when that file cannot be read. SynthGainDb reads SYNTHGAIN and clamps it.
 */
#include "platform/midi_soundfont.h"

#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace platform::mm {
namespace {

namespace fs = std::filesystem;

// A file counts only if it is a regular file and access() grants this process read permission; a
// filesystem error counts as unreadable.
bool Readable(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), R_OK) == 0;
}

// The configured file as a path, if it can be read.
std::string ConfiguredFile(const std::string& configured, const std::string& configDir) {
    if (configured.empty()) {
        return {};
    }
    fs::path path(configured);
    // An absolute name is used as given. When configDir is empty, a relative name stays relative
    // to the working directory.
    if (path.is_relative() && !configDir.empty()) {
        path = fs::path(configDir) / path;
    }
    return Readable(path) ? path.string() : std::string();
}

} // namespace

std::string ChooseSoundFont(const std::string& configured, const std::string& configDir,
                            const std::string& searchDir) {
    if (std::string file = ConfiguredFile(configured, configDir); !file.empty()) {
        return file;
    }
    for (const char* name : {"TimGM6mb.sf2", "FluidR3_GM.sf2", "default-GM.sf2"}) {
        const fs::path path = fs::path(searchDir) / name;
        if (Readable(path)) {
            return path.string();
        }
    }
    std::vector<fs::path> others;
    std::error_code ec;
    // A missing searchDir sets ec and yields no entries, so the result is "". The extension is
    // lowercased, so "PIANO.SF2" also matches.
    for (const auto& entry : fs::directory_iterator(searchDir, ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".sf2" && Readable(entry.path())) {
            others.push_back(entry.path());
        }
    }
    std::sort(others.begin(), others.end());
    return others.empty() ? std::string() : others.front().string();
}

std::string DefaultSoundFont() {
    const std::string ini = FindProfileFile();
    std::string configured;
    std::string configDir;
    if (!ini.empty()) {
        configured = GetPrivateProfileString("Sonavel", "SOUNDFONT", "", ini);
        configDir = fs::path(ini).parent_path().string();
    }
    std::string chosen = ChooseSoundFont(configured, configDir, kDebianSoundFontDir);
    static bool told = false; // program thread
    // The configured file is checked again to tell whether the choice fell back. The static flag
    // limits the warning to one per process, though every open calls this.
    if (!configured.empty() && !told && ConfiguredFile(configured, configDir).empty()) {
        told = true;
        std::fprintf(stderr, "sonavel: the SoundFont %s named in K3.INI cannot be read; using %s\n",
                     configured.c_str(), chosen.empty() ? "none" : chosen.c_str());
    }
    return chosen;
}

int SynthGainDb() {
    const std::string ini = FindProfileFile();
    if (ini.empty()) {
        return kDefaultSynthGainDb;
    }
    // The unsigned answer converts back to the signed number written.
    const int db = static_cast<int>(
        GetPrivateProfileInt("Sonavel", "SYNTHGAIN", kDefaultSynthGainDb, ini.c_str()));
    // A value outside the range is pulled to the nearer end: SYNTHGAIN=-60 gives -40, and 30 gives
    // 20.
    return std::clamp(db, kMinSynthGainDb, kMaxSynthGainDb);
}

} // namespace platform::mm

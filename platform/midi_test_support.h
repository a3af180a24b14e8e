#pragma once
// For the multimedia tests only (not part of the library): a scratch folder with its own K3.INI
// location and configuration folder, and small readers for the files the layer writes.

#include "platform/mmsystem.h"
#include "platform/profile.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace mmtest {

namespace fs = std::filesystem;

// Sets (or unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Apply(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { Apply(old_); }

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh folder per test; K3.INI and the user configuration point into it, so
// nothing of the machine's own configuration leaks in. The multimedia layer is
// reset before and after.
class Scratch {
public:
    Scratch()
        : dir_(MakeDir()), ini_("SONAVEL_INI", (dir_ / "K3.INI").string()),
          xdg_("XDG_CONFIG_HOME", (dir_ / "config").string()), midiOut_("SONAVEL_MIDI_OUT", {}),
          audioOut_("SONAVEL_AUDIO_OUT", "null") {
        platform::ResetProfileCache();
        platform::ResetMultimedia();
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        platform::ResetMultimedia();
        platform::ResetProfileCache();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path path(const std::string& name) const { return dir_ / name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

private:
    static fs::path MakeDir() {
        std::string templ = (fs::temp_directory_path() / "sonavel-mm-XXXXXX").string();
        const char* made = ::mkdtemp(templ.data());
        return made != nullptr ? fs::path(made) : fs::temp_directory_path();
    }
    fs::path dir_;
    ScopedEnv ini_;
    ScopedEnv xdg_;
    ScopedEnv midiOut_;
    ScopedEnv audioOut_;
};

inline std::vector<std::string> ReadLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Root mean square of one channel of interleaved stereo frames [first, last).
inline double Rms(const std::vector<float>& stereo, std::size_t first, std::size_t last) {
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        sum += double(stereo[2 * i]) * stereo[2 * i];
    }
    return last > first ? std::sqrt(sum / double(last - first)) : 0.0;
}

// The first frame at or after `from` with a sample of 1e-5 or more (a third of a
// 16-bit step: FluidSynth keeps a faint noise near 1e-8 against denormals).
inline std::size_t FirstSound(const std::vector<float>& stereo, std::size_t from = 0) {
    for (std::size_t i = from; 2 * i + 1 < stereo.size(); ++i) {
        if (std::abs(stereo[2 * i]) >= 1e-5f || std::abs(stereo[2 * i + 1]) >= 1e-5f) {
            return i;
        }
    }
    return stereo.size() / 2;
}

// The frequency of a square wave in frames [first, last) of the left channel,
// from the number of sign changes (two per period).
inline double FrequencyFromCrossings(const std::vector<float>& stereo, std::size_t first,
                                     std::size_t last, double sampleRate) {
    std::size_t crossings = 0;
    std::size_t firstCrossing = 0;
    std::size_t lastCrossing = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        const bool was = stereo[2 * (i - 1)] >= 0.0f;
        const bool is = stereo[2 * i] >= 0.0f;
        if (was != is) {
            if (crossings == 0) {
                firstCrossing = i;
            }
            lastCrossing = i;
            ++crossings;
        }
    }
    if (crossings < 3) {
        return 0.0;
    }
    // (crossings - 1) half periods between the first and the last crossing.
    return (double(crossings - 1) / 2.0) * sampleRate / double(lastCrossing - firstCrossing);
}

inline bool HaveSoundFont() {
    std::error_code ec;
    return fs::exists("/usr/share/sounds/sf2/TimGM6mb.sf2", ec);
}

} // namespace mmtest

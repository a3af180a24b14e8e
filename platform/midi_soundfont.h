#pragma once
// Which General MIDI SoundFont the soft synth loads.

#include <string>

namespace platform::mm {

// The folder where Debian's SoundFont packages install their files.
inline constexpr const char* kDebianSoundFontDir = "/usr/share/sounds/sf2";

// The SoundFont to load: `configured` when it names a readable file (a relative
// name is taken from `configDir`, the folder of K3.INI), else the first readable
// file of `searchDir` in this order: TimGM6mb.sf2, FluidR3_GM.sf2,
// default-GM.sf2, then any other *.sf2 in name order. "" when there is none.
std::string ChooseSoundFont(const std::string& configured, const std::string& configDir,
                            const std::string& searchDir);

// The choice for this process: key SOUNDFONT of [Sonavel] in K3.INI, then
// Debian's folder. Says once on stderr when the configured file cannot be read.
// Program thread.
std::string DefaultSoundFont();

} // namespace platform::mm

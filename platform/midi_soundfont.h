#pragma once
// Which General MIDI SoundFont the soft synth loads, and how loud it plays.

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

// The soft synth's gain in decibels, 0 dB being FluidSynth's unit gain. The
// default (4 dB above the synth's former 0.4) puts a General MIDI file of a
// small band near -15 dBFS RMS and a two-voice piano piece near -33; files of
// the usual density fall between, around -18. The peak limiter after the synth
// keeps dense passages from clipping at any setting.
inline constexpr int kDefaultSynthGainDb = -4;
inline constexpr int kMinSynthGainDb = -40;
inline constexpr int kMaxSynthGainDb = 20;

// Key SYNTHGAIN of [Sonavel] in K3.INI (whole decibels), kept to the range
// above; kDefaultSynthGainDb without it. Program thread.
int SynthGainDb();

} // namespace platform::mm

#pragma once
// PeakLimiter: keeps a stereo signal below a ceiling without hard clipping. Its
// gain falls at once to what the loudest sample of a frame needs (so no sample
// ever passes the ceiling) and recovers smoothly, with a release time constant,
// once the peaks are gone; both channels share one gain so the stereo image
// holds. A signal that stays below the ceiling passes unchanged.
//
// Used on the soft synth's output, live and rendered. One rendering thread; no
// allocation, no locks.

#include <cstddef>

namespace platform::audio {

class PeakLimiter {
public:
    // The highest sample magnitude let through: -1 dBFS, so no 16-bit sample
    // reaches full scale.
    static constexpr float kCeiling = 0.891f;
    // How fast the gain recovers after a peak, in seconds to 63 %.
    static constexpr float kReleaseSeconds = 0.25f;

    PeakLimiter();

    // Limits `frames` frames of the two channels in place.
    void process(float* left, float* right, std::size_t frames);
    // Back to unity gain (a fresh start of the synth).
    void reset() { gain_ = 1.0f; }
    // The gain now applied, 0 < gain <= 1.
    float gain() const { return gain_; }

private:
    float gain_ = 1.0f;
    float releaseStep_; // per frame: how much of the gap to unity is closed
};

} // namespace platform::audio

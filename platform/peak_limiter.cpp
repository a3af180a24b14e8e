#include "platform/peak_limiter.h"

#include "platform/audio.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

PeakLimiter::PeakLimiter()
    : releaseStep_(1.0f - std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(kSampleRate)))) {}

void PeakLimiter::process(float* left, float* right, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        // The gain glides back towards unity, then drops at once when this frame
        // would pass the ceiling with it: the attack can never overshoot, and the
        // slow release keeps the gain changes from being heard as distortion.
        gain_ += (1.0f - gain_) * releaseStep_;
        const float peak = std::max(std::abs(left[i]), std::abs(right[i]));
        if (peak * gain_ > kCeiling) {
            gain_ = kCeiling / peak;
            // The division may round up by one step, which would put the peak
            // just over the ceiling.
            while (peak * gain_ > kCeiling) {
                gain_ = std::nextafter(gain_, 0.0f);
            }
        }
        left[i] *= gain_;
        right[i] *= gain_;
    }
}

} // namespace platform::audio

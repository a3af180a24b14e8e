// The peak limiter on the soft synth's output: what passes, what is held down,
// and how the gain comes back.

#include "platform/audio.h"
#include "platform/peak_limiter.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace platform::audio {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A 440 Hz sine of `amplitude` on both channels.
void Sine(std::vector<float>& left, std::vector<float>& right, float amplitude) {
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = right[i] =
            amplitude * static_cast<float>(std::sin(2 * kPi * 440 * i / kSampleRate));
    }
}

float Peak(const std::vector<float>& samples, std::size_t from = 0) {
    float peak = 0;
    for (std::size_t i = from; i < samples.size(); ++i) {
        peak = std::max(peak, std::abs(samples[i]));
    }
    return peak;
}

TEST(PeakLimiter, PassesQuietSoundUnchangedAndHoldsLoudSoundBelowTheCeiling) {
    struct Case {
        float amplitude;
        bool limited;
    };
    for (const Case c :
         {Case{0.5f, false}, Case{0.89f, false}, Case{1.0f, true}, Case{8.0f, true}}) {
        PeakLimiter limiter;
        std::vector<float> left(kSampleRate / 2), right(kSampleRate / 2);
        Sine(left, right, c.amplitude);
        const std::vector<float> original = left;
        for (std::size_t at = 0; at < left.size(); at += kMaxBlock) {
            const std::size_t n = std::min(kMaxBlock, left.size() - at);
            limiter.process(left.data() + at, right.data() + at, n);
        }
        EXPECT_LE(Peak(left), PeakLimiter::kCeiling) << c.amplitude;
        EXPECT_EQ(left, right) << "one gain for both channels";
        if (c.limited) {
            // Held close to the ceiling, not squashed far below it.
            EXPECT_GT(Peak(left, kSampleRate / 4), PeakLimiter::kCeiling * 0.95f) << c.amplitude;
        } else {
            EXPECT_EQ(left, original) << c.amplitude;
        }
    }
}

TEST(PeakLimiter, GainComesBackSmoothlyAfterAPeak) {
    PeakLimiter limiter;
    std::vector<float> left(kSampleRate * 2, 0.0f), right(kSampleRate * 2, 0.0f);
    left[0] = 4.0f; // one loud click, then a quiet tone
    for (std::size_t i = 1; i < left.size(); ++i) {
        left[i] = right[i] = 0.1f;
    }
    std::vector<float> gains;
    for (std::size_t at = 0; at < left.size(); ++at) {
        limiter.process(left.data() + at, right.data() + at, 1);
        gains.push_back(limiter.gain());
    }
    EXPECT_NEAR(left[0], PeakLimiter::kCeiling, 1e-6);
    for (std::size_t i = 1; i < gains.size(); ++i) {
        ASSERT_GE(gains[i], gains[i - 1]) << i;         // no step down without a new peak
        ASSERT_LT(gains[i] - gains[i - 1], 1e-3f) << i; // no audible jump up
    }
    EXPECT_GT(gains.back(), 0.99f); // back to unity well within two seconds
}

} // namespace
} // namespace platform::audio

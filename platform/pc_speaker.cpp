// The speaker's sound: a square wave that follows the speaker ports.

#include "platform/midi_output_form.h"
#include "platform/pc.h"

#include <mutex>

namespace platform {

void PcSpeaker::renderAdd(float* left, float* right, std::size_t frames,
                          const audio::RenderTiming& timing) {
    (void)timing; // the ports are read once per block: a click lasts far longer than one
    if (!ports_.sounding()) {
        return;
    }
    const double step = ports_.frequencyHz() / audio::kSampleRate;
    for (std::size_t i = 0; i < frames; ++i) {
        const float sample = phase_ < 0.5 ? amplitude_ : -amplitude_;
        left[i] += sample;
        right[i] += sample;
        phase_ += step;
        if (phase_ >= 1.0) {
            phase_ -= 1.0;
        }
    }
}

namespace {

// Objects of namespace scope, made before main: they are destroyed only after
// the exit handler that stops the audio output has run.
SpeakerPorts gPorts;
PcSpeaker gSound(gPorts);
std::mutex gConnectLock; // program thread: connect and disconnect
bool gConnected = false; // guarded by gConnectLock

} // namespace

SpeakerPorts& Speaker() {
    return gPorts;
}

bool ConnectPcSpeaker() {
    mm::EnsureMultimediaStarted(); // the output is closed at exit before it goes away
    std::lock_guard lock(gConnectLock);
    if (!gConnected) {
        gConnected = audio::AttachSource(&gSound);
    }
    return gConnected;
}

void DisconnectPcSpeaker() {
    std::lock_guard lock(gConnectLock);
    if (gConnected) {
        audio::DetachSource(&gSound);
        gConnected = false;
    }
}

} // namespace platform

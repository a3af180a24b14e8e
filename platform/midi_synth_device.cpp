// Output device 0 as the soft synth: messages go to FluidSynth, whose sound goes
// to the process's audio output (the sound card, or a WAV file in step with the
// virtual clock). Loading a SoundFont takes a while, so the synth is kept from
// one open to the next and only reset; it is loaded again when the configured
// SoundFont changed.

#include "platform/audio.h"
#include "platform/midi_clock.h"
#include "platform/midi_devices.h"
#include "platform/midi_softsynth.h"
#include "platform/midi_soundfont.h"

#include <cstdio>
#include <mutex>

namespace platform::mm {
namespace {

std::mutex gSynthLock;             // program thread: open, close, free
std::unique_ptr<SoftSynth> gSynth; // guarded by gSynthLock; rendered while attached
bool gSynthInUse = false;          // guarded by gSynthLock

class SoftSynthDevice final : public OutDevice {
public:
    explicit SoftSynthDevice(SoftSynth* synth) : synth_(synth) {}

    ~SoftSynthDevice() override {
        audio::DetachSource(synth_);
        std::lock_guard lock(gSynthLock);
        gSynthInUse = false;
    }

    MMRESULT send(const DecodedMessage& message) override {
        // A full queue means the renderer has stalled; the message is lost.
        return synth_->post(message.full, RealNowNs()) ? MMSYSERR_NOERROR : MMSYSERR_NOMEM;
    }

private:
    SoftSynth* synth_; // owned by gSynth, which outlives every device on it
};

} // namespace

std::unique_ptr<OutDevice> OpenSoftSynthDevice(MMRESULT* error) {
    std::lock_guard lock(gSynthLock);
    if (gSynthInUse) {
        *error = MMSYSERR_ALLOCATED;
        return nullptr;
    }
    const std::string soundFont = DefaultSoundFont();
    if (gSynth && gSynth->soundFont() == soundFont) {
        gSynth->reset();
    } else {
        gSynth.reset();
        std::string why;
        gSynth = SoftSynth::Create(soundFont, &why);
        if (!gSynth) {
            static bool told = false; // guarded by gSynthLock
            if (!told) {
                told = true;
                std::fprintf(stderr, "sonavel: the soft synth cannot start: %s\n", why.c_str());
            }
            *error = MMSYSERR_NODRIVER;
            return nullptr;
        }
    }
    // Read at every open, so a changed K3.INI counts from the next play.
    gSynth->setGainDb(SynthGainDb());
    if (!audio::AttachSource(gSynth.get())) {
        *error = MMSYSERR_ERROR;
        return nullptr;
    }
    gSynthInUse = true;
    *error = MMSYSERR_NOERROR;
    return std::make_unique<SoftSynthDevice>(gSynth.get());
}

void FreeSoftSynth() {
    std::lock_guard lock(gSynthLock);
    if (!gSynthInUse) {
        gSynth.reset();
    }
}

} // namespace platform::mm

/*
 * Wraps a FluidSynth instance fed through a lock-free queue: any thread posts timestamped
 * messages, and renderAdd takes them out and applies each at the frame its timestamp falls on
 * within the current block, adding the limited output into the caller's buffers. Create checks the
 * SoundFont, then builds the settings, the synth and the loaded font in that order, giving nullptr
 * and a reason at the first failure. FluidSynth's thread-safe API is switched off, so its calls
 * are not synchronised by the library. reset empties the queue and drains the synth to silence.
 */
#include "platform/midi_softsynth.h"

#include "platform/midi_soundfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fluidsynth.h>
#include <fstream>

namespace platform::mm {
namespace {

// FluidSynth's chatter (information, warnings, debugging) is dropped; its errors
// still reach stderr through its default handler.
void QuietFluidLogs() {
    // The static's initialiser runs the lambda once per process, even with concurrent first calls;
    // later calls do nothing.
    static const bool done = [] {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

// A SoundFont 2 file is a RIFF form of type "sfbk". Checked first, because
// FluidSynth hands other files to further loaders that complain on stderr.
bool LooksLikeSoundFont(const std::string& path) {
    // Reads the 12-byte RIFF header: "RIFF", a 4-byte size, then the form type at offset 8. A file
    // shorter than 12 bytes fails the read and is rejected.
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    return in.read(head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "sfbk", 4) == 0;
}

double DecibelsToGain(int db) {
    // Clamped to the allowed range first; a -6 dB value in range gives about 0.50 as the amplitude
    // factor.
    return std::pow(10.0, std::clamp(db, kMinSynthGainDb, kMaxSynthGainDb) / 20.0);
}

} // namespace

struct SoftSynth::Fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    // The synth is deleted before the settings it was created from.
    ~Fluid() {
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }
};

SoftSynth::SoftSynth(Key) {}
SoftSynth::~SoftSynth() = default;

std::unique_ptr<SoftSynth> SoftSynth::Create(const std::string& soundFontPath, std::string* error) {
    QuietFluidLogs();
    auto fail = [error](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        // The partly built synth is dropped here, and its Fluid deletes whatever was already
        // allocated.
        return std::unique_ptr<SoftSynth>();
    };
    if (soundFontPath.empty()) {
        return fail("no General MIDI SoundFont found (install timgm6mb-soundfont or set "
                    "SOUNDFONT in K3.INI)");
    }
    if (!LooksLikeSoundFont(soundFontPath)) {
        return fail(soundFontPath + " is not a SoundFont");
    }
    auto synth = std::make_unique<SoftSynth>(Key{});
    synth->soundFont_ = soundFontPath;
    synth->fluid_ = std::make_unique<Fluid>();
    Fluid& f = *synth->fluid_;
    f.settings = new_fluid_settings();
    if (f.settings == nullptr) {
        return fail("FluidSynth cannot allocate its settings");
    }
    fluid_settings_setnum(f.settings, "synth.sample-rate", audio::kSampleRate);
    // One renderer thread owns the synth; senders go through our queue instead.
    fluid_settings_setint(f.settings, "synth.threadsafe-api", 0);
    fluid_settings_setint(f.settings, "synth.cpu-cores", 1);
    fluid_settings_setnum(f.settings, "synth.gain", DecibelsToGain(kDefaultSynthGainDb));
    f.synth = new_fluid_synth(f.settings);
    if (f.synth == nullptr) {
        return fail("FluidSynth cannot create a synthesizer");
    }
    if (fluid_synth_sfload(f.synth, soundFontPath.c_str(), 1) == FLUID_FAILED) {
        return fail("FluidSynth cannot load the SoundFont " + soundFontPath);
    }
    return synth;
}

void SoftSynth::setGainDb(int db) {
    fluid_synth_set_gain(fluid_->synth, static_cast<float>(DecibelsToGain(db)));
}

bool SoftSynth::post(const MidiBytes& message, std::uint64_t stampNs) {
    if (!queue_.push(Event{stampNs, message})) {
        // A full queue loses the message; it is counted, not retried.
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void SoftSynth::reset() {
    // pop is for the ring's one consumer, so reset belongs on the thread that calls renderAdd, or
    // after a hand-over from it.
    Event discard{};
    while (queue_.pop(discard)) {
    }
    haveHeld_ = false;
    limiter_.reset();
    fluid_synth_t* s = fluid_->synth;
    // A system reset releases the voices gently and leaves the reverb ringing;
    // cut them, then let the effects run dry so the next open starts silent.
    fluid_synth_all_sounds_off(s, -1);
    fluid_synth_system_reset(s);
    fluid_synth_all_sounds_off(s, -1);
    // Caps the flush at about three seconds of audio, counted in blocks of kMaxBlock frames.
    constexpr int kMaxFlushBlocks = 3 * audio::kSampleRate / audio::kMaxBlock;
    constexpr float kSilent = 1e-5f; // a third of the smallest 16-bit step
    // Rendered blocks are thrown away until one peaks below kSilent, so effect tails end here
    // instead of being heard after the next open.
    for (int block = 0; block < kMaxFlushBlocks; ++block) {
        fluid_synth_write_float(s, static_cast<int>(audio::kMaxBlock), scratchLeft_.data(), 0, 1,
                                scratchRight_.data(), 0, 1);
        float peak = 0.0f;
        for (std::size_t i = 0; i < audio::kMaxBlock; ++i) {
            peak = std::max({peak, std::abs(scratchLeft_[i]), std::abs(scratchRight_[i])});
        }
        if (peak < kSilent) {
            break;
        }
    }
}

void SoftSynth::apply(const MidiBytes& m) {
    fluid_synth_t* s = fluid_->synth;
    const int status = m.byte[0];
    const int channel = status & 0x0F;
    const int d1 = m.byte[1];
    const int d2 = m.byte[2];
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(s, channel, d1);
        break;
    case 0x90:
        // A note-on with velocity 0 is handled as a note-off.
        if (d2 == 0) {
            fluid_synth_noteoff(s, channel, d1);
        } else {
            fluid_synth_noteon(s, channel, d1, d2);
        }
        break;
    case 0xA0:
        fluid_synth_key_pressure(s, channel, d1, d2);
        break;
    case 0xB0:
        fluid_synth_cc(s, channel, d1, d2);
        break;
    case 0xC0:
        fluid_synth_program_change(s, channel, d1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(s, channel, d1);
        break;
    case 0xE0:
        // The two 7-bit data bytes are joined LSB first: 00 40 gives 0x2000 = 8192, the centre.
        fluid_synth_pitch_bend(s, channel, d1 | (d2 << 7));
        break;
    default:
        if (status == 0xFF) {
            fluid_synth_system_reset(s); // MIDI System Reset
        }
        break; // clocks, start/stop and the rest mean nothing to a synth
    }
}

std::size_t SoftSynth::frameOf(std::uint64_t stampNs, std::size_t frames,
                               const audio::RenderTiming& timing) const {
    // Outside real time, or for a stamp before the window, the message applies before the block's
    // first frame.
    if (!timing.realTime || stampNs < timing.windowStartNs) {
        return 0;
    }
    if (stampNs >= timing.windowEndNs) {
        return frames; // belongs to a later block
    }
    const std::uint64_t span = timing.windowEndNs - timing.windowStartNs;
    // Scales linearly within the window: with a 10 ms window, 480 frames and a stamp 2.5 ms in,
    // the frame is 120.
    return static_cast<std::size_t>((stampNs - timing.windowStartNs) * frames / span);
}

void SoftSynth::renderAdd(float* left, float* right, std::size_t frames,
                          const audio::RenderTiming& timing) {
    std::size_t pos = 0;
    while (pos < frames) {
        // Apply every message due at or before this frame.
        for (;;) {
            // held_ keeps a popped event that is not yet due, across loop passes and across calls,
            // so it is neither lost nor moved ahead of later events.
            if (!haveHeld_ && !queue_.pop(held_)) {
                break;
            }
            haveHeld_ = true;
            if (frameOf(held_.stampNs, frames, timing) > pos) {
                break;
            }
            apply(held_.message);
            haveHeld_ = false;
        }
        // Rendering stops at the held event's frame; if that frame lies past the block, the rest
        // of the block is rendered and the event waits for the next call.
        const std::size_t end =
            haveHeld_ ? std::min(frames, std::max(pos + 1, frameOf(held_.stampNs, frames, timing)))
                      : frames;
        const std::size_t n = end - pos;
        fluid_synth_write_float(fluid_->synth, static_cast<int>(n), scratchLeft_.data(), 0, 1,
                                scratchRight_.data(), 0, 1);
        // The limiter runs on each segment before it is added in; the caller's buffers are added
        // to, never cleared.
        limiter_.process(scratchLeft_.data(), scratchRight_.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            left[pos + i] += scratchLeft_[i];
            right[pos + i] += scratchRight_[i];
        }
        pos = end;
    }
}

} // namespace platform::mm

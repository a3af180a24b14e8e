#pragma once
// The built-in soft synth: FluidSynth with a General MIDI SoundFont, as an audio
// source. Messages arrive from any thread through a lock-free queue; FluidSynth
// itself is touched only by the thread that renders (its own locking is turned
// off), so no sender ever waits for the renderer.
//
// Messages take effect at the frame that matches their time stamp in real-time
// rendering (see audio::RenderTiming), and at the start of the next rendered
// block in step or offline. FluidSynth starts new voices at its own 64-frame
// boundaries, so a note may sound up to 63 frames after its frame.
//
// Its output goes through a peak limiter (platform/peak_limiter.h), so however
// many voices sound together it never clips; the level before the limiter is
// the gain set in decibels (SYNTHGAIN of K3.INI, see midi_soundfont.h).

#include "platform/audio.h"
#include "platform/midi_message.h"
#include "platform/midi_ring.h"
#include "platform/peak_limiter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::mm {

class SoftSynth final : public audio::AudioSource {
    struct Key {
        explicit Key() = default;
    };

public:
    explicit SoftSynth(Key);
    // Loads the SoundFont; nullptr with a reason in `error` when FluidSynth or
    // the file cannot be had. Program thread.
    static std::unique_ptr<SoftSynth> Create(const std::string& soundFontPath, std::string* error);
    ~SoftSynth() override;

    const std::string& soundFont() const { return soundFont_; }

    // Program thread, while nothing renders the synth: the gain in decibels
    // (0 dB is FluidSynth's unit gain; kept to -40 ... +20).
    void setGainDb(int db);

    // Any thread: queues a complete short message stamped `stampNs` (the
    // platform clock). false when the queue is full (the message is dropped).
    bool post(const MidiBytes& message, std::uint64_t stampNs);
    // How many messages were dropped because the queue was full.
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

    // Program thread, while nothing renders the synth: silences everything and
    // returns every channel to its initial state; drops queued messages.
    void reset();

    void renderAdd(float* left, float* right, std::size_t frames,
                   const audio::RenderTiming& timing) override;

private:
    struct Fluid;
    struct Event {
        std::uint64_t stampNs;
        MidiBytes message;
    };

    void apply(const MidiBytes& message);
    std::size_t frameOf(std::uint64_t stampNs, std::size_t frames,
                        const audio::RenderTiming& timing) const;

    std::unique_ptr<Fluid> fluid_; // the rendering thread (program thread in reset)
    std::string soundFont_;        // set at creation
    MpscRing<Event, 4096> queue_;  // senders push, the rendering thread pops
    Event held_{};                 // rendering thread: popped, due in a later block
    bool haveHeld_ = false;        // rendering thread
    std::array<float, audio::kMaxBlock> scratchLeft_{};  // rendering thread
    std::array<float, audio::kMaxBlock> scratchRight_{}; // rendering thread
    audio::PeakLimiter limiter_;                         // rendering thread
    std::atomic<std::uint64_t> dropped_{0};              // senders
};

} // namespace platform::mm

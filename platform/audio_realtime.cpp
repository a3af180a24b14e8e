// Real-time playback of a mixer: RtAudio on the default output device of the
// first sound system that seems to be there, else a null sink that renders at
// the same pace and throws the sound away.
//
// The sound systems are looked for before RtAudio is asked, because asking
// ALSA or PulseAudio about devices that do not exist fills stderr with their
// complaints: PulseAudio when its socket exists, JACK when a server has left its
// files in /dev/shm, ALSA when /dev/snd has a playback device.
// $SONAVEL_AUDIO_OUT=null skips the sound card (machines that must stay quiet).

#include "platform/audio.h"
#include "platform/midi_clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <rtaudio/RtAudio.h>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform::audio {
namespace {

constexpr unsigned kBlockFrames = 256;
constexpr std::uint64_t kBlockNs = std::uint64_t{kBlockFrames} * 1'000'000'000u / kSampleRate;

std::atomic<bool> gToldNullSink{false}; // any thread: the null-sink note was printed

bool Exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool AnyEntryStartsWith(const std::filesystem::path& dir, std::string_view prefix,
                        std::string_view suffix = {}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

bool PulseLikely() {
    if (std::getenv("PULSE_SERVER") != nullptr) {
        return true;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        if (Exists(std::filesystem::path(runtime) / "pulse" / "native")) {
            return true;
        }
    }
    return Exists("/run/user/" + std::to_string(getuid()) + "/pulse/native") ||
           Exists("/run/pulse/native");
}

bool JackLikely() {
    return AnyEntryStartsWith("/dev/shm", "jack");
}

bool AlsaLikely() {
    return AnyEntryStartsWith("/dev/snd", "pcmC", "p");
}

void QuietErrors(RtAudioError::Type, const std::string&) {}

} // namespace

struct RealtimeOutput::Impl {
    Mixer* mixer = nullptr;             // set by start before the stream runs
    std::unique_ptr<RtAudio> soundCard; // program thread
    std::string description = "off";    // program thread
    std::uint64_t lastCallbackNs = 0;   // the audio thread only

    std::thread nullSink; // program thread
    std::atomic<bool> quitNullSink{false};

    // The sound card's thread: the events stamped during the previous period play
    // at the same places in this block, one period late and without jitter.
    static int PlayCallback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus,
                            void* user) {
        auto* impl = static_cast<Impl*>(user);
        const std::uint64_t now = mm::RealNowNs();
        const std::uint64_t start =
            impl->lastCallbackNs != 0 ? impl->lastCallbackNs : now - std::min(now, kBlockNs);
        impl->mixer->render(static_cast<float*>(output), frames, RenderTiming{true, start, now},
                            false);
        impl->lastCallbackNs = now;
        return 0;
    }

    bool openSoundCard(RtAudio::Api api, const char* apiName) {
        try {
            auto card = std::make_unique<RtAudio>(api);
            card->showWarnings(false);
            if (card->getDeviceCount() == 0) {
                return false;
            }
            RtAudio::StreamParameters params;
            params.deviceId = card->getDefaultOutputDevice();
            params.nChannels = kChannels;
            RtAudio::StreamOptions options;
            options.flags = RTAUDIO_SCHEDULE_REALTIME;
            options.streamName = "Sonavel";
            unsigned int frames = kBlockFrames;
            lastCallbackNs = 0;
            card->openStream(&params, nullptr, RTAUDIO_FLOAT32, kSampleRate, &frames, &PlayCallback,
                             this, &options, &QuietErrors);
            if (!card->isStreamOpen()) {
                return false;
            }
            card->startStream();
            if (!card->isStreamRunning()) {
                card->closeStream();
                return false;
            }
            const RtAudio::DeviceInfo info = card->getDeviceInfo(params.deviceId);
            description = std::string("sound card (") + apiName + " " + info.name + ")";
            soundCard = std::move(card);
            return true;
        } catch (const std::exception&) {
            return false; // RtAudio reports a missing or busy device by throwing
        }
    }

    void runNullSink() {
        std::array<float, kBlockFrames * kChannels> buffer{};
        std::uint64_t deadline = mm::RealNowNs();
        std::uint64_t windowStart = deadline;
        while (!quitNullSink.load()) {
            const std::uint64_t now = mm::RealNowNs();
            mixer->render(buffer.data(), kBlockFrames, RenderTiming{true, windowStart, now}, false);
            windowStart = now;
            deadline += kBlockNs;
            const std::uint64_t raw = mm::MonotonicFromRealNs(deadline);
            timespec ts{};
            ts.tv_sec = static_cast<time_t>(raw / 1'000'000'000u);
            ts.tv_nsec = static_cast<long>(raw % 1'000'000'000u);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
            }
        }
    }
};

RealtimeOutput::RealtimeOutput() : impl_(std::make_unique<Impl>()) {}

RealtimeOutput::~RealtimeOutput() {
    stop();
}

void RealtimeOutput::start(Mixer* mixer) {
    stop();
    impl_->mixer = mixer;
    const char* choice = std::getenv("SONAVEL_AUDIO_OUT");
    const bool quiet = choice != nullptr && std::string_view(choice) == "null";
    if (!quiet) {
        if (PulseLikely() && impl_->openSoundCard(RtAudio::LINUX_PULSE, "PulseAudio")) {
            return;
        }
        if (JackLikely() && impl_->openSoundCard(RtAudio::UNIX_JACK, "JACK")) {
            return;
        }
        if (AlsaLikely() && impl_->openSoundCard(RtAudio::LINUX_ALSA, "ALSA")) {
            return;
        }
        if (!gToldNullSink.exchange(true)) {
            std::fprintf(stderr, "sonavel: no sound card found; the sound goes to a null sink\n");
        }
    }
    impl_->quitNullSink.store(false);
    try {
        impl_->nullSink = std::thread([impl = impl_.get()] { impl->runNullSink(); });
        impl_->description = "null sink";
    } catch (const std::system_error&) {
        impl_->description = "off"; // no thread to be had: nothing is rendered
    }
}

void RealtimeOutput::stop() {
    if (impl_->soundCard) {
        try {
            if (impl_->soundCard->isStreamRunning()) {
                impl_->soundCard->stopStream();
            }
            if (impl_->soundCard->isStreamOpen()) {
                impl_->soundCard->closeStream();
            }
        } catch (const std::exception&) {
            // A device that vanished mid-stream: nothing left to close.
        }
        impl_->soundCard.reset();
    }
    if (impl_->nullSink.joinable()) {
        impl_->quitNullSink.store(true);
        impl_->nullSink.join();
    }
    impl_->description = "off";
}

bool RealtimeOutput::running() const {
    return impl_->soundCard != nullptr || impl_->nullSink.joinable();
}

std::string RealtimeOutput::description() const {
    return impl_->description;
}

} // namespace platform::audio

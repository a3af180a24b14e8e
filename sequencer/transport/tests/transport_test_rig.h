#pragma once
// TransportRig: a Transport over a new song in a real song store, bound to the
// real K3_MULTI driver (drivers/tests/driver_rig.h) playing into the capture
// device on the virtual clock. The window's timers and the progress box are
// stood in for by the virtual clock: Run() moves it and delivers timer 1 every
// 100 ms; the meter box runs timer 2 until the transfer ends it.

#include "drivers/tests/driver_rig.h"
#include "sequencer/model/song.h"
#include "sequencer/transport/transport.h"
#include "store/page_store.h"
#include "support/host.h"
#include "support/scripted_message_port.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sequencer::test {

using drivers::testing::CaptureLine;

class RigTimers final : public support::TimerPort {
public:
    bool startTimer(int id, unsigned periodMs) override;
    void killTimer(int id) override { running.erase(id); }
    std::set<int> running;
    bool refuse = false; // no timer can be had
};

class RigMeter final : public support::InlineProgress {
public:
    void runMeter(platform::HWND owner, int titleId) override;
    void meterProgress(std::uint32_t total, std::uint32_t done) override {
        steps.push_back({total, done});
    }
    void endMeter() override { ended = true; }

    Transport* transport = nullptr;
    RigTimers* timers = nullptr;
    struct Step {
        std::uint32_t total, done;
        friend bool operator==(const Step&, const Step&) = default;
    };
    std::vector<Step> steps;
    std::vector<platform::WORD> shown;
    bool ended = false;
};

class RigView final : public TransportView {
public:
    int currentTrack() const override { return track; }
    void showPosition(const std::string& text) override { position = text; }
    void showTempo(int t) override { tempo = t; }
    void setRunning(bool on) override { running.push_back(on); }
    void setCheck(int id, bool on) override { checks.push_back({id, on}); }
    int track = 0;
    std::string position;
    int tempo = 0;
    std::vector<bool> running;
    std::vector<std::pair<int, bool>> checks;
};

class TransportRig {
public:
    TransportRig();
    ~TransportRig();

    // Adds an event to a track (absolute time).
    void Note(int track, std::uint32_t time, std::uint32_t duration, std::uint8_t key,
              std::uint8_t velocity = 100, std::uint8_t channel = 0);
    void Event(int track, std::uint32_t time, std::uint8_t kind, std::uint8_t data1,
               std::uint8_t data2, std::uint8_t channel = 0);

    // Starts and remembers where, for TickOf.
    bool Start(bool record);
    // Moves the virtual clock by `ms`, delivering timer 1 each 100 ms.
    void Run(std::uint32_t ms);
    // Runs 1 ms at a time until the driver's time reaches `tick`.
    void RunToTick(std::uint32_t tick);
    // Runs until the transport stops by itself (at most a virtual minute).
    void RunToEnd();

    // What the capture device got, and the song tick of a line: the driver sends
    // an item due at song time T at its tick T + 1.
    std::vector<CaptureLine> Finish() { return driver.Finish(); }
    std::uint32_t SongTickOf(const CaptureLine& line) const;

    drivers::testing::DriverRig driver;
    support::ScriptedMessagePort messages;
    store::PageStore store{store::kSongStoreParams};
    Song song{store};
    support::HeadlessHost host;
    RigTimers timers;
    RigMeter meter;
    RigView view;
    Transport transport;
    std::vector<FeedItem> fed; // the feed trace

private:
    double startMs_ = 0;
    std::uint32_t startTick_ = 0;
    std::uint32_t sinceTimerMs_ = 0;
};

// The lines between the driver's MIDI Start and MIDI Stop (what the song
// played), and those after the MIDI Stop (what the stop released).
std::vector<CaptureLine> WhilePlaying(const std::vector<CaptureLine>& lines);
std::vector<CaptureLine> AfterStop(const std::vector<CaptureLine>& lines);

// Note-ons with a velocity, and note releases (velocity 0), of the capture.
std::vector<CaptureLine> NoteOns(const std::vector<CaptureLine>& lines);
std::vector<CaptureLine> Releases(const std::vector<CaptureLine>& lines);

} // namespace sequencer::test

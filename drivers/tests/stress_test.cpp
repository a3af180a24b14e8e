// K3_MULTI on the real clock with every context busy at once: the program thread
// feeds the queues, changes track flags, sends messages and drains records; the
// timer thread plays; an input thread plays into the loopback input with thru and
// recording on. Built with ThreadSanitizer this shows there is no data race; in
// any build it checks that no played event is lost or sent twice.

#include "drivers/common/track_flags.h"
#include "drivers/tests/driver_rig.h"
#include "platform/mmsystem.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace drivers::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kSequence = 4000;  // controller messages on track 0, each one unique
constexpr int kInputNotes = 400; // notes played into the input
constexpr BYTE kInputStatus = 0x9D;

// The i-th controller of the sequence: controller 0-99, value 0-59, channel 1.
ShortMessage Sequence(int i) {
    return {0xB0, static_cast<BYTE>(i % 100), static_cast<BYTE>(i / 100)};
}

TEST(Stress, NoEventLostOrDoubledWhileEveryThreadWorks) {
    DriverRig rig(RigOptions::RealClock());
    auto& d = rig.drv();
    const platform::HWND w = rig.window();
    rig.TakeRights();
    ASSERT_EQ(d.MPU_SET_MIDI_THRU(w, 1), kYes);

    std::mt19937 random(12345);
    int next = 0;  // next sequence entry to queue
    int notes = 0; // track 1's notes
    auto feed = [&] {
        while (next < kSequence && d.MPU_PLAY_BUFFER_FULL() == kNo) {
            if (next % 4 == 0) { // track 1: a note, released two events later
                const BYTE key = static_cast<BYTE>(40 + notes % 40);
                d.MPU_PUT_EVENT(w, PlayEvent{0x91, 0, key, 90}.Pack(), 1);
                d.MPU_PUT_EVENT(w, PlayEvent{0x91, 1, key, 0}.Pack(), 1);
                ++notes;
            }
            const ShortMessage m = Sequence(next);
            const BYTE delta = next % 3 == 0 ? 1 : 0;
            if (d.MPU_PUT_EVENT(w, PlayEvent{m.status, delta, m.data1, m.data2}.Pack(), 0) ==
                kYes) {
                ++next;
            }
        }
    };
    feed();
    ASSERT_TRUE(StatusPair::Unpack(d.MPU_START_SEQUENCER(w, 0, /*record=*/1, CLOCK_INTERNAL, 1, 4,
                                                         24, 255, 0, 0, 0, /*thru=*/1, 0))
                    .success);

    std::atomic<bool> inputDone{false};
    std::thread input([&] {
        for (int i = 0; i < kInputNotes; ++i) {
            platform::InjectMidiInput(kInputStatus, static_cast<BYTE>(i % 128), 1 + i % 100);
            std::this_thread::sleep_for(2ms);
        }
        inputDone = true;
    });

    int records = 0;
    auto drain = [&] {
        for (DWORD r = d.MPU_GET_RECORD_DATA(w); r != kNoRecord; r = d.MPU_GET_RECORD_DATA(w)) {
            if (r != kOverflowRecord) {
                EXPECT_EQ(PlayEvent::Unpack(r).status, kInputStatus);
                ++records;
            }
        }
    };

    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while ((next < kSequence || !inputDone) && std::chrono::steady_clock::now() < deadline) {
        feed();
        drain();
        // Flag changes on both tracks: track 0's never touch a controller; track
        // 1's move and mute its notes and make the driver walk the queue.
        d.MPU_SET_REAL_TIME_FLAGS(w, 0, WORD(BYTE(std::int8_t(random() % 25 - 12))),
                                  WORD(BYTE(std::int8_t(random() % 61 - 30))), 0, 0);
        d.MPU_SET_REAL_TIME_FLAGS(w, 1, WORD(BYTE(std::int8_t(random() % 9 - 4))), 0,
                                  WORD(random() % 14),
                                  WORD(random() % 2)); // never channel 14: the input's
        d.MPU_SEND_3_BYTES(w, 0xCE, static_cast<BYTE>(random() % 128), 0);
        d.MPU_SET_TEMPO(w, static_cast<WORD>(200 + random() % 56));
        d.MPU_SET_METRONOME(w, random() % 2);
        (void)d.MPU_CURRENT_TIME();
        std::this_thread::sleep_for(1ms);
    }
    input.join();
    ASSERT_EQ(next, kSequence) << "the feed did not finish in time";
    d.MPU_PUT_EVENT(w, PlayEvent{kStatusEnd, 0, 0, 0}.Pack(), 0);
    while (d.MPU_DONE_PLAYING(w) == kNo && std::chrono::steady_clock::now() < deadline) {
        drain();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(d.MPU_DONE_PLAYING(w), kYes);
    d.MPU_STOP_SEQUENCER(w);
    drain();
    const auto lines = rig.Finish();

    std::vector<CaptureLine> sequence;
    int thru = 0;
    for (const CaptureLine& line : lines) {
        if (line.bytes == Bytes({0xFC})) {
            break; // the stop: what follows is its sustain-off on every channel
        }
        if (line.bytes.size() == 3 && line.bytes[0] == 0xB0) {
            sequence.push_back(line);
        }
        thru += line.bytes.size() == 3 && line.bytes[0] == kInputStatus ? 1 : 0;
    }
    ASSERT_EQ(sequence.size(), static_cast<std::size_t>(kSequence));
    for (int i = 0; i < kSequence; ++i) {
        const ShortMessage m = Sequence(i);
        ASSERT_EQ(sequence[i].bytes, Bytes({m.status, m.data1, m.data2})) << i;
    }
    EXPECT_EQ(thru, kInputNotes);
    EXPECT_EQ(records, kInputNotes);
}

} // namespace
} // namespace drivers::testing

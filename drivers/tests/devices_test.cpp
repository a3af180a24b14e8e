// K3_MULTI's devices and housekeeping: presence and warnings, the device name,
// closing and reopening the devices, the use count, capabilities, and what every
// entry point does for a window that does not hold the rights.

#include "drivers/tests/driver_rig.h"
#include "platform/message_numbers.h"
#include "platform/messages.h"
#include "platform/mmsystem.h"

#include <cstring>
#include <gtest/gtest.h>

namespace drivers::testing {
namespace {

constexpr BYTE kTempo = 60;

std::string DeviceName(DriverRig& rig, WORD rights) {
    char buffer[90];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(rig.drv().MPU_EXTRA_FUNCTION(rights, EXTRA_DEVICE_NAME, buffer), 0u);
    EXPECT_LE(std::strlen(buffer), kDeviceNameMax);
    return buffer;
}

TEST(Devices, WithAWorkingMapperThereIsNothingToReport) {
    DriverRig rig;
    EXPECT_EQ(StatusPair::Unpack(rig.drv().MPU_PRESENT()), (StatusPair{true, 0}));
    EXPECT_EQ(rig.drv().MPU_GET_DEVICE_CAPS(), DEVCAP_MIDI_SYNC | DEVCAP_MAPPER);
    EXPECT_EQ(DeviceName(rig, kAnyCaller), "Sonavel MIDI Mapper");
    EXPECT_EQ(StatusPair::Unpack(rig.drv().MPU_GET_RIGHTS(rig.window())), (StatusPair{true, 0}));
}

TEST(Devices, WithoutTheMapperDeviceZeroOpensWithWarning54) {
    DriverRig rig(RigOptions::Mapper("this is not a mapper file\n"));
    EXPECT_EQ(StatusPair::Unpack(rig.drv().MPU_PRESENT()), (StatusPair{true, 54}));
    EXPECT_EQ(StatusPair::Unpack(rig.drv().MPU_GET_RIGHTS(rig.window())), (StatusPair{true, 54}));
    EXPECT_EQ(DeviceName(rig, rig.window()), "Sonavel Capture");
    // It still plays.
    rig.Put(0x90, 0, 60, 100);
    rig.Put(kStatusEnd, 0, 0, 0);
    rig.Start(kTempo);
    rig.RunToDone();
    const auto notes = WithStatus(rig.Finish(), 0x90, 0x90);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().bytes, Bytes({0x90, 60, 100}));
}

TEST(Devices, ClosedDevicesSendNothingAndReopenedOnesSendAgain) {
    DriverRig rig;
    rig.TakeRights();
    EXPECT_EQ(rig.drv().MPU_EXTRA_FUNCTION(rig.window(), EXTRA_CLOSE_DEVICES, nullptr), 0u);
    EXPECT_FALSE(StatusPair::Unpack(rig.drv().MPU_PRESENT()).success);
    EXPECT_EQ(rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x90, 61, 100), 0u); // counted, not sent
    EXPECT_EQ(DeviceName(rig, kAnyCaller), "Sonavel MIDI Mapper");
    EXPECT_EQ(rig.drv().MPU_EXTRA_FUNCTION(kAnyCaller, EXTRA_OPEN_DEVICES, nullptr), 0u);
    EXPECT_EQ(StatusPair::Unpack(rig.drv().MPU_PRESENT()), (StatusPair{true, 0}));
    EXPECT_EQ(rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x90, 62, 100), 0u);
    rig.drv().MPU_STOP_SEQUENCER(rig.window());
    // Reopening started a new log: the note sent while closed is in no log, but
    // it sounded as far as the driver knows, so the stop releases it.
    const auto notes = WithStatus(rig.Finish(), 0x90, 0x90);
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0x90, 62, 100}, {0x90, 61, 0}, {0x90, 62, 0}};
    std::vector<std::vector<std::uint8_t>> got;
    for (const CaptureLine& line : notes) {
        got.push_back(line.bytes);
    }
    EXPECT_EQ(got, expected);
}

TEST(Devices, OnlyTheHolderOrAnyCallerMayDoHousekeeping) {
    DriverRig rig;
    rig.TakeRights();
    const platform::HWND other = rig.NewWindow();
    rig.drv().MPU_EXTRA_FUNCTION(other, EXTRA_CLOSE_DEVICES, nullptr);
    EXPECT_EQ(StatusPair::Unpack(rig.drv().MPU_PRESENT()), (StatusPair{true, 0}));
    char buffer[40] = "untouched";
    rig.drv().MPU_EXTRA_FUNCTION(other, EXTRA_DEVICE_NAME, buffer);
    EXPECT_STREQ(buffer, "untouched");
    rig.drv().MPU_EXTRA_FUNCTION(rig.window(), 99, buffer); // unknown sub-code: nothing
    EXPECT_STREQ(buffer, "untouched");
}

TEST(UseCount, DevicesCloseWhenTheLastUserGoes) {
    DriverRig rig;
    rig.TakeRights();
    {
        // A second binding in the same program shares the library copy.
        DriverTable second;
        ASSERT_EQ(second.Bind(), 0) << second.loadError();
        EXPECT_TRUE(second.MPU_PRESENT != nullptr);
        second.Unbind(); // one user left: the devices stay open
    }
    EXPECT_EQ(StatusPair::Unpack(rig.drv().MPU_PRESENT()), (StatusPair{true, 0}));
    EXPECT_EQ(rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x90, 60, 100), 0u);
    rig.drv().MPU_UNUSE_LIBRARY(); // the last user
    EXPECT_EQ(StatusPair::Unpack(rig.drv().MPU_PRESENT()), (StatusPair{false, msg::kNoMultimedia}));
    rig.drv().MPU_USE_LIBRARY(); // so that unbinding stays balanced
    const auto notes = WithStatus(rig.Finish(), 0x90, 0x90);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].bytes, Bytes({0x90, 60, 100}));
}

// ---- Refusals ------------------------------------------------------------------------

TEST(Refusals, EveryEntryPointRefusesAWindowWithoutTheRights) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(0x90, 0, 60, 100);
    rig.Put(kStatusEnd, 0, 0, 0);
    auto& d = rig.drv();
    const platform::HWND other = rig.NewWindow();

    EXPECT_EQ(StatusPair::Unpack(d.MPU_GET_RIGHTS(other)), (StatusPair{false, msg::kDeviceBusy}));
    EXPECT_EQ(d.MPU_PUT_EVENT(other, PlayEvent{0x90, 0, 70, 100}.Pack(), 0), kNo);
    EXPECT_EQ(d.MPU_PUT_CONDUCT(other, 0, kConductEnd), kNo);
    EXPECT_EQ(d.MPU_SET_REAL_TIME_FLAGS(other, 0, 0, 0, 0, 1), 1u); // answered 1, no effect
    EXPECT_EQ(d.MPU_SEND_3_BYTES(other, 0x90, 71, 100), 0u);
    EXPECT_EQ(d.MPU_SET_METRONOME(other, 1), 1u);
    EXPECT_EQ(d.MPU_GET_RECORD_DATA(other), kNoRecord);
    EXPECT_EQ(StatusPair::Unpack(
                  d.MPU_START_SEQUENCER(other, 0, 0, CLOCK_INTERNAL, 0, 4, 24, 120, 0, 0, 0, 0, 0)),
              (StatusPair{false, 0}));
    rig.Advance(100);
    EXPECT_EQ(d.MPU_CURRENT_TIME(), 0u);
    EXPECT_EQ(d.MPU_RELEASE_RIGHTS(other), 0u);

    // The holder's run is untouched by all of that.
    rig.Start(kTempo);
    rig.RunToTick(1);
    EXPECT_EQ(d.MPU_STOP_SEQUENCER(other), d.MPU_CURRENT_TIME()); // the time, and no stop
    rig.Advance(50);
    EXPECT_GT(d.MPU_CURRENT_TIME(), 1u);
    const auto lines = rig.Finish();
    const auto notes = WithStatus(lines, 0x90, 0x90);
    ASSERT_EQ(notes.size(), 2u); // the priming note and the holder's note
    EXPECT_EQ(notes[1].bytes, Bytes({0x90, 60, 100}));
    EXPECT_TRUE(WithStatus(lines, 0xFC, 0xFC).empty()); // the other window's stop did nothing
}

TEST(Rights, OneWindowAtATimeInOneProgram) {
    DriverRig rig;
    auto& d = rig.drv();
    const platform::HWND second = rig.NewWindow();
    EXPECT_TRUE(StatusPair::Unpack(d.MPU_GET_RIGHTS(rig.window())).success);
    EXPECT_TRUE(StatusPair::Unpack(d.MPU_GET_RIGHTS(rig.window())).success); // again: still ours
    EXPECT_EQ(StatusPair::Unpack(d.MPU_GET_RIGHTS(second)), (StatusPair{false, 2}));
    EXPECT_EQ(d.MPU_SET_MIDI_THRU(second, 1), kNo);
    EXPECT_EQ(d.MPU_RELEASE_RIGHTS(rig.window()), 1u);
    EXPECT_EQ(d.MPU_SET_MIDI_THRU(second, 1), kYes);
    EXPECT_TRUE(StatusPair::Unpack(d.MPU_GET_RIGHTS(second)).success);
    EXPECT_EQ(d.MPU_RELEASE_RIGHTS(second), 1u);
}

TEST(Rights, AHandleThatIsNotAWindowOfThisProgramNeverHoldsThem) {
    DriverRig rig;
    auto& d = rig.drv();
    EXPECT_FALSE(StatusPair::Unpack(d.MPU_GET_RIGHTS(0)).success);
    EXPECT_FALSE(StatusPair::Unpack(d.MPU_GET_RIGHTS(platform::HWND_BROADCAST)).success);
    EXPECT_FALSE(
        StatusPair::Unpack(d.MPU_GET_RIGHTS(static_cast<WORD>(rig.window() + 1000))).success);
    EXPECT_TRUE(StatusPair::Unpack(d.MPU_GET_RIGHTS(rig.window())).success);
}

TEST(Rights, ADestroyedHoldersRightsAreFreeAgain) {
    DriverRig rig;
    auto& d = rig.drv();
    const platform::HWND gone = rig.NewWindow();
    ASSERT_TRUE(StatusPair::Unpack(d.MPU_GET_RIGHTS(gone)).success);
    platform::DestroyWindowHandle(gone);
    EXPECT_TRUE(StatusPair::Unpack(d.MPU_GET_RIGHTS(rig.window())).success);
}

TEST(Rights, ReleasingEmptiesTheQueues) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(0x90, 0, 60, 100);
    for (int i = 0; i < 498; ++i) {
        rig.Put(kStatusNop, 0, 0, 0);
    }
    EXPECT_EQ(rig.drv().MPU_PLAY_BUFFER_FULL(), kYes);
    rig.drv().MPU_RELEASE_RIGHTS(rig.window());
    EXPECT_EQ(rig.drv().MPU_PLAY_BUFFER_FULL(), kNo);
    rig.TakeRights();
    rig.Put(0x90, 0, 61, 100);
    rig.Put(kStatusEnd, 0, 0, 0);
    rig.Start(kTempo);
    rig.RunToDone();
    const auto notes = WithStatus(rig.Finish(), 0x90, 0x90);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].bytes, Bytes({0x90, 61, 100}));
}

TEST(Rights, ReleasingWhileRunningStopsFirst) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(0x90, 0, 60, 100);
    rig.Put(kStatusNop, 200, 0, 0);
    rig.Start(kTempo);
    rig.RunToTick(5);
    EXPECT_EQ(rig.drv().MPU_RELEASE_RIGHTS(rig.window()), 1u);
    const DWORD at = rig.drv().MPU_CURRENT_TIME();
    rig.Advance(100);
    EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), at);
    const auto lines = rig.Finish();
    int released = 0;
    for (const CaptureLine& line : lines) {
        released += line.bytes == Bytes({0x90, 60, 0}) ? 1 : 0;
    }
    EXPECT_EQ(released, 1);
}

} // namespace
} // namespace drivers::testing

#pragma once
// The agreement between a program and a MIDI driver library: the 22 entry points
// every driver exports, the records they pass, the timing model's codes, and the
// window messages that drivers post.
//
// Timing model. A driver counts ticks at 120 per beat from a start time the caller
// gives. It plays a queue of PlayEvents and a queue of ConductorEvents, each entry
// due a number of ticks (its delta, 0-239) after the previous entry of its queue,
// and records incoming channel messages as RecordedEvents in the same form. Codes
// are those of an MPU-401 in intelligent mode: 0xF8 as a delta is a 240-tick wait,
// 0xF8 as a status a pure wait, 0xFC as a status the end of the data.
//
// Rights. One window at a time holds a driver: every entry point that changes its
// state takes the caller's window handle and does nothing (returning its refusal
// value) unless that window holds the rights. Across processes the rule is kept in
// the suite's shared segment, so two running programs refuse each other.
//
// Threads. Programs call every entry point from their program thread. Drivers tick
// and take MIDI input on their own threads; those never call back into a program
// except by posting window messages.
//
// Widths: a word is 16 bits, a long 32 bits. Byte-sized arguments travel in the
// low byte of a word. Results are longs unless said otherwise.

#include "platform/message_numbers.h"
#include "platform/win_types.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace drivers {

using platform::BYTE;
using platform::DWORD;
using platform::HWND;
using platform::WORD;

// ---- Time ------------------------------------------------------------------------

inline constexpr DWORD kTicksPerBeat = 120;
inline constexpr int kTracks = 64;
// Largest delta a queue entry carries; longer gaps are 240-tick waits.
inline constexpr BYTE kMaxDelta = 239;
// A delta byte with this value means "timing overflow": a pure 240-tick wait.
inline constexpr BYTE kOverflowDelta = 0xF8;
inline constexpr BYTE kOverflowTicks = 240;
inline constexpr BYTE kMinTempo = 1;
inline constexpr BYTE kMaxTempo = 255;

// Milliseconds per beat at a tempo, rounded down (100 gives 600, 140 gives 428).
constexpr DWORD MillisecondsPerBeat(BYTE tempo) {
    return 60000u / (tempo == 0 ? 1u : tempo);
}

// ---- Status codes in queue entries -------------------------------------------------

inline constexpr BYTE kStatusNop = 0xF8; // a pure wait; also the timing-overflow status
inline constexpr BYTE kStatusEnd = 0xFC; // end of play data

// ---- PlayEvent and RecordedEvent ---------------------------------------------------

// 32 bits passed by value: status in bits 0-7, delta 8-15, data2 16-23, data1 24-31.
// A note-off is written as a note-on (0x9n) with data2 = 0.
struct PlayEvent {
    BYTE status = 0;
    BYTE delta = 0;
    BYTE data1 = 0;
    BYTE data2 = 0;

    static constexpr PlayEvent Unpack(DWORD v) {
        return PlayEvent{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8),
                         static_cast<BYTE>(v >> 24), static_cast<BYTE>(v >> 16)};
    }
    constexpr DWORD Pack() const {
        return DWORD{status} | (DWORD{delta} << 8) | (DWORD{data2} << 16) | (DWORD{data1} << 24);
    }
    friend constexpr bool operator==(const PlayEvent&, const PlayEvent&) = default;
};

// The result of MPU_GET_RECORD_DATA, laid out like a PlayEvent: the received
// channel status, the ticks since the previous record (or since start), the data
// bytes. Status 0xF8 with delta 240 is a timing overflow (no input for 240 ticks).
// The packed value 0 means no record was waiting.
using RecordedEvent = PlayEvent;

inline constexpr DWORD kNoRecord = 0;
inline constexpr DWORD kOverflowRecord = PlayEvent{kStatusNop, kOverflowTicks, 0, 0}.Pack();

// ---- ConductorEvent ----------------------------------------------------------------

// Passed as two words: the data word carries the argument in its high byte; the
// command word carries the command in its low byte and the delta in its high byte.
struct ConductorEvent {
    BYTE command = 0;
    BYTE delta = 0;
    BYTE data = 0;

    static constexpr ConductorEvent FromWords(WORD dataWord, WORD commandWord) {
        return ConductorEvent{static_cast<BYTE>(commandWord), static_cast<BYTE>(commandWord >> 8),
                              static_cast<BYTE>(dataWord >> 8)};
    }
    constexpr WORD DataWord() const { return static_cast<WORD>(data << 8); }
    constexpr WORD CommandWord() const { return static_cast<WORD>(command | (delta << 8)); }
    friend constexpr bool operator==(const ConductorEvent&, const ConductorEvent&) = default;
};

// Conductor commands the drivers act on; any other command is read and ignored.
inline constexpr BYTE kConductMetronomeOff = 0x84; // a sounding click is cut at once
inline constexpr BYTE kConductMetronomeOn = 0x85;
inline constexpr BYTE kConductThruOff = 0x88;
inline constexpr BYTE kConductThruOn = 0x89;
inline constexpr BYTE kConductSetTempo = 0xE0; // data: beats per minute
inline constexpr BYTE kConductClocksPerClick =
    0xE4; // data: MIDI clocks; click every data x 5 ticks
inline constexpr BYTE kConductClicksPerMeasure = 0xE6; // data: accent period in clicks
inline constexpr BYTE kConductNop = 0xF8;
inline constexpr BYTE kConductEnd = 0xFC; // the conductor stops; play goes on

// ---- StatusPair --------------------------------------------------------------------

// High word: success flag (1 yes, 0 no). Low word: a message number for the
// message handler, 0 = nothing to report. Success 0: the low word is an error;
// success 1 with a nonzero low word: a warning, and the caller goes on.
struct StatusPair {
    bool success = false;
    WORD message = 0;

    static constexpr StatusPair Unpack(DWORD v) {
        return StatusPair{platform::HIWORD(v) != 0, platform::LOWORD(v)};
    }
    constexpr DWORD Pack() const { return platform::MAKELONG(message, success ? 1 : 0); }
    friend constexpr bool operator==(const StatusPair&, const StatusPair&) = default;
};

constexpr DWORD MakeStatusPair(bool success, WORD message) {
    return StatusPair{success, message}.Pack();
}

// The "1 in the high word" answers of the yes/no entry points.
inline constexpr DWORD kYes = 0x10000;
inline constexpr DWORD kNo = 0;

// ---- TrackFlags --------------------------------------------------------------------

// Per track 0-63, applied to each of the track's events as it is played (also to
// events already queued). All 0 after MPU_RELEASE_RIGHTS.
struct TrackFlags {
    std::int8_t transpose = 0;      // semitones added to note keys
    std::int8_t velocityOffset = 0; // added to nonzero note-on velocities
    std::int8_t channel = 0;        // 0 keep; 1-16 replace the channel with channel - 1
    std::int8_t mute = 0;           // nonzero: the track's events only pass time

    // One byte per field, transpose in the low byte.
    static constexpr TrackFlags Unpack(DWORD v) {
        return TrackFlags{
            static_cast<std::int8_t>(v & 0xFF), static_cast<std::int8_t>((v >> 8) & 0xFF),
            static_cast<std::int8_t>((v >> 16) & 0xFF), static_cast<std::int8_t>((v >> 24) & 0xFF)};
    }
    constexpr DWORD Pack() const {
        return DWORD{static_cast<BYTE>(transpose)} |
               (DWORD{static_cast<BYTE>(velocityOffset)} << 8) |
               (DWORD{static_cast<BYTE>(channel)} << 16) | (DWORD{static_cast<BYTE>(mute)} << 24);
    }
    friend constexpr bool operator==(const TrackFlags&, const TrackFlags&) = default;
};

// ---- Clock sources (MPU-401 clock-source command codes) ----------------------------

inline constexpr BYTE CLOCK_INTERNAL = 0x80; // the driver's own timer
inline constexpr BYTE CLOCK_FSK = 0x81;      // tape-sync tone; MPU-401 only
inline constexpr BYTE CLOCK_MIDI = 0x82;     // incoming MIDI clock: 5 ticks per clock
inline constexpr DWORD kTicksPerMidiClock = 5;

// ---- Device capability bits (low byte of MPU_GET_DEVICE_CAPS) ----------------------

inline constexpr DWORD DEVCAP_SYNTH_A = 0x01; // with SYNTH_B: external-synthesizer command
inline constexpr DWORD DEVCAP_SYNTH_B = 0x02;
inline constexpr DWORD DEVCAP_MIDI_SYNC = 0x04; // sync to incoming MIDI clock offered
inline constexpr DWORD DEVCAP_FSK_SYNC = 0x08;  // sync to tape offered
inline constexpr DWORD DEVCAP_MAPPER = 0x10;    // the MIDI-mapper command offered

// ---- MPU_EXTRA_FUNCTION ------------------------------------------------------------

// The rights argument that any caller may pass to MPU_EXTRA_FUNCTION (-1 as a word).
inline constexpr WORD kAnyCaller = 0xFFFF;
inline constexpr WORD EXTRA_CLOSE_DEVICES = 2;
inline constexpr WORD EXTRA_OPEN_DEVICES = 3;
inline constexpr WORD EXTRA_DEVICE_NAME = 4;
// EXTRA_DEVICE_NAME writes at most this many characters and a terminating zero.
inline constexpr std::size_t kDeviceNameMax = 31;

// ---- Window messages ---------------------------------------------------------------

// Posted by the driver to the rights holder when a MIDI Stop arrives while the
// sequencer runs (wParam 0, lParam 0).
inline constexpr platform::UINT UM_EXTERNALSTOP = 0x414;
// Sent by the message handler to a program window; lParam points at a buffer of at
// least 90 bytes, which the program fills through EXTRA_DEVICE_NAME.
inline constexpr platform::UINT UM_GETDEVICENAME = 0x42B;

// Registered by every driver and program at load; the drivers post the first five
// to HWND_BROADCAST on incoming messages while no sequencer runs.
inline constexpr std::string_view SV30NOTEON =
    "SV30NOTEON"; // wParam key; lParam channel | velocity << 16
inline constexpr std::string_view SV30ALLOFF = "SV30ALLOFF"; // the last held key was released
inline constexpr std::string_view SV30PATCH = "SV30PATCH";   // wParam program; lParam channel
inline constexpr std::string_view SV30PEDAL = "SV30PEDAL";   // wParam sustain value
inline constexpr std::string_view SV30PITCH = "SV30PITCH";   // wParam 1 off centre, 0 centred
inline constexpr std::string_view SV30DEVICE = "SV30DEVICE"; // never posted
inline constexpr std::array<std::string_view, 6> kBroadcastNames = {
    SV30NOTEON, SV30ALLOFF, SV30PATCH, SV30PEDAL, SV30PITCH, SV30DEVICE};

// ---- Message numbers the drivers and the binding steps report -----------------------

} // namespace drivers

// ---- The entry points, ordinals 1-22 ------------------------------------------------
//
// Exported with C linkage under these names. Ordinal 19 is spelled
// MPU_GET_DEVICE_CAP in the multimedia and speaker drivers and MPU_GET_DEVICE_CAPS
// in the MPU-401 driver; the binder accepts either (see driver_table.h).

extern "C" {

// 1. Holder: frees the driver, empties the queues, zeroes every track's flags,
// clock source back to internal, forgets the running-status byte. Multimedia and
// speaker drivers answer 1, the MPU-401 driver 0; 0 to anyone else.
platform::DWORD MPU_RELEASE_RIGHTS(platform::WORD rights);
// 2. StatusPair: (1, warning) when granted (free, or already held by the caller);
// (0, 2) when another window holds them (the speaker driver: (0, 39)).
platform::DWORD MPU_GET_RIGHTS(platform::WORD rights);
// 3. Thirteen arguments, fourteen words (the start time is a long). StatusPair
// (1, 0) when started, (0, 0) when refused or the timer could not be started.
platform::DWORD MPU_START_SEQUENCER(platform::WORD rights, platform::DWORD startTime,
                                    platform::WORD record, platform::WORD clockSource,
                                    platform::WORD metronomeOn, platform::WORD clicksPerMeasure,
                                    platform::WORD midiClocksPerClick, platform::WORD tempo,
                                    platform::WORD reserved, platform::WORD controllerToHost,
                                    platform::WORD exclusiveToHost, platform::WORD midiThru,
                                    platform::WORD externalSynth);
// 4. Holder: stops everything, releases every sounding note, sustain off on all 16
// channels. Returns the current tick time (also to others, in this driver).
platform::DWORD MPU_STOP_SEQUENCER(platform::WORD rights);
// 5. Current tempo in the low byte.
platform::DWORD MPU_CURRENT_TEMPO();
// 6. Holder: the tempo takes effect at the next tick. Returns the previous tempo.
platform::DWORD MPU_SET_TEMPO(platform::WORD rights, platform::WORD tempo);
// 7. 1 in the high word when the PlayQueue is full.
platform::DWORD MPU_PLAY_BUFFER_FULL();
// 8. Appends a PlayEvent for track 0-63. 1 in the high word when stored.
platform::DWORD MPU_PUT_EVENT(platform::WORD rights, platform::DWORD event, platform::WORD track);
// 9. StatusPair: (1, warning) when the driver can sound, (0, error) when not.
platform::DWORD MPU_PRESENT();
// 10. 1 in the high word when the ConductorQueue is full.
platform::DWORD MPU_CONDUCT_BUFFER_FULL();
// 11. Appends a ConductorEvent. 1 in the high word when stored.
platform::DWORD MPU_PUT_CONDUCT(platform::WORD rights, platform::WORD dataWord,
                                platform::WORD commandWord);
// 12. 1 in the high word once play has ended (end mark, queue ran dry, stopped or
// never started). It changes nothing, so K3_MULTI answers any caller.
platform::DWORD MPU_DONE_PLAYING(platform::WORD rights);
// 13. Current tick time.
platform::DWORD MPU_CURRENT_TIME();
// 14. Holder: the oldest RecordedEvent, removed; 0 when none.
platform::DWORD MPU_GET_RECORD_DATA(platform::WORD rights);
// 15. Holder: sets a track's flags (signed bytes in the low byte of each word).
// Always 1.
platform::DWORD MPU_SET_REAL_TIME_FLAGS(platform::WORD rights, platform::WORD track,
                                        platform::WORD transpose, platform::WORD velocityOffset,
                                        platform::WORD channel, platform::WORD mute);
// 16. Holder: sends one short message at once. Multimedia driver: 0 on success,
// the output error in the high word on failure; 0 to anyone else.
platform::DWORD MPU_SEND_3_BYTES(platform::WORD rights, platform::WORD status, platform::WORD data1,
                                 platform::WORD data2);
// 17. Holder: metronome on or off (effective while running).
platform::DWORD MPU_SET_METRONOME(platform::WORD rights, platform::WORD on);
// 18. Holder, or anyone while nobody holds the rights: MIDI thru on or off. 1 in
// the high word when accepted.
platform::DWORD MPU_SET_MIDI_THRU(platform::WORD rights, platform::WORD on);
// 19. Device capability bits (DEVCAP_*). The MPU-401 driver's spelling of the
// same entry point is MPU_GET_DEVICE_CAPS.
platform::DWORD MPU_GET_DEVICE_CAP();
platform::DWORD MPU_GET_DEVICE_CAPS();
// 20. Adds a user.
void MPU_USE_LIBRARY();
// 21. Removes a user; at 0 the driver closes its devices.
void MPU_UNUSE_LIBRARY();
// 22. Holder or kAnyCaller: device housekeeping (EXTRA_*). Always 0.
platform::DWORD MPU_EXTRA_FUNCTION(platform::WORD rights, platform::WORD subCode, char* buffer);

// Beyond the ordinals, and optional: the library's start-up procedure (nonzero when
// the library is usable; a driver that answers 0 is refused like a missing one),
// and its exit procedure. The binder calls each once per binding.
int LIBMAIN();
void WEP();

} // extern "C"

#pragma once
// The multimedia layer the MIDI drivers are written against: MIDI output and
// input devices, the MIDI mapper, periodic timers and the millisecond clock, in
// the form of the old multimedia calls.
//
// Output devices, in this order: 0 "Sonavel Soft Synth" (FluidSynth with a
// General MIDI SoundFont, mixed into the audio output), then every MIDI output
// port the system offers (ALSA sequencer ports through RtMidi). The MIDI mapper
// (device MIDI_MAPPER) routes each channel to a device by its own configuration
// file (default: every channel to device 0). Input devices: every MIDI input
// port, then the loopback input that tests feed with InjectMidiInput.
//
// The mapper's file is mapper.ini beside K3.INI, else
// ~/.config/sonavel/mapper.ini ($XDG_CONFIG_HOME honoured), read at each open of
// the mapper; its form (in detail in platform/midi_mapper.h):
//   [Channels]
//   1 = 0          ; MIDI channel 1 on output device 0
//   2 = 1, 5       ; channel 2 on output device 1, as its channel 5
//   16 = none      ; channel 16 is not played
// Channels not named play on device 0. A running-status message keeps its form
// when its channel goes unchanged to a device already at that status. A file
// that cannot be understood makes midiOutOpen(MIDI_MAPPER) fail with
// MIDIERR_NOMAP; a device number that does not exist, with MIDIERR_NODEVICE.
//
// What device 0 really is can be redirected for the whole process with
// SelectMidiOutput (or $SONAVEL_MIDI_OUT): the soft synth to the sound card or to
// a WAV file, a capture log of the bytes sent, or a named port.
//
// Clock: timers run on a real-time thread against the monotonic clock, or, after
// UseVirtualClock(true), on a virtual clock that only AdvanceVirtualClock moves:
// due callbacks then run on the advancing thread in exact virtual milliseconds,
// as fast as the machine allows.
//
// Threads: midiOutShortMsg, InjectMidiInput and the timer calls from any thread;
// opening, closing, resetting and configuring from the program thread. Timer
// and input callbacks run on the timer thread / RtMidi's input thread (or the
// thread advancing the virtual clock, or injecting) and must not block. The
// timer thread asks for SCHED_FIFO and keeps normal priority when refused.

#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using MMRESULT = UINT;
using HMIDIOUT = std::uint32_t;
using HMIDIIN = std::uint32_t;
using DWORD_PTR = std::uintptr_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MIDIERR_NOMAP = 66;
inline constexpr MMRESULT MIDIERR_NODEVICE = 68;
inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

inline constexpr UINT MIDI_MAPPER = 0xFFFFFFFFu;
inline constexpr UINT MIM_DATA = 0x3C3;
inline constexpr UINT CALLBACK_NULL = 0x00000;
inline constexpr UINT CALLBACK_FUNCTION = 0x30000;
inline constexpr UINT MIDI_CACHE_BESTFIT = 1;
inline constexpr UINT TIME_ONESHOT = 0;
inline constexpr UINT TIME_PERIODIC = 1;

// MIDIOUTCAPS::wTechnology
inline constexpr WORD MOD_MIDIPORT = 1;
inline constexpr WORD MOD_MAPPER = 5;
inline constexpr WORD MOD_SWSYNTH = 7;
// MIDIOUTCAPS::dwSupport
inline constexpr DWORD MIDICAPS_CACHE = 0x0004;

struct MIDIOUTCAPS {
    WORD wMid = 0;
    WORD wPid = 0;
    UINT vDriverVersion = 0;
    char szPname[32] = {}; // product name, zero-terminated
    WORD wTechnology = 0;
    WORD wVoices = 0;
    WORD wNotes = 0;
    WORD wChannelMask = 0;
    DWORD dwSupport = 0;
};

struct MIDIINCAPS {
    WORD wMid = 0;
    WORD wPid = 0;
    UINT vDriverVersion = 0;
    char szPname[32] = {}; // product name, zero-terminated
    DWORD dwSupport = 0;
};

// Input callback: msg MIM_DATA with param1 = status | data1 << 8 | data2 << 16
// and param2 = milliseconds since midiInStart.
using MIDIINPROC = void (*)(HMIDIIN in, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                            DWORD_PTR param2);
using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR dw1,
                                DWORD_PTR dw2);

// Device numbers and names: 0 is device 0 (see SelectMidiOutput for its
// names), 1.. the MIDI output ports. The port list is read again by
// midiOutGetNumDevs while no output device is open, so numbers never shift
// under an open handle. On a machine without the ALSA sequencer there are no
// ports, and nothing is printed about it.
UINT midiOutGetNumDevs();
// Fills at most `size` bytes of *caps (a shorter record gets the leading part).
// MIDI_MAPPER is "Sonavel MIDI Mapper"; device 0 "Sonavel Soft Synth",
// "Sonavel Capture" or the port's name. MMSYSERR_BADDEVICEID past the last.
MMRESULT midiOutGetDevCaps(UINT device, MIDIOUTCAPS* caps, UINT size);
// A device is open through at most one handle (MMSYSERR_ALLOCATED otherwise);
// the mapper holds the devices its table uses while it is open. Errors:
// MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED, MMSYSERR_NODRIVER (the soft synth
// has no SoundFont), MIDIERR_NOMAP (the mapper file cannot be understood),
// MIDIERR_NODEVICE (a device it names, or the port of "port:NAME", is missing),
// MMSYSERR_ERROR (a capture file or WAV file cannot be created).
MMRESULT midiOutOpen(HMIDIOUT* out, UINT device, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT midiOutClose(HMIDIOUT out);
// Silences every channel of the device: a note-off (0x8n key 0) for each note
// still held through this handle, then controller 64 (sustain) 0 and controller
// 123 (all notes off) 0 on all 16 channels; forgets the running status. The
// mapper resets each device it uses. Program thread.
MMRESULT midiOutReset(HMIDIOUT out);
// Sends one packed short message; running-status form (data1 | data2 << 8) is
// accepted after a channel message with a status (the handle keeps its own
// running status: channel messages set it, system common messages clear it,
// real-time messages leave it). MMSYSERR_INVALPARAM for a running-status form
// without a running status, system exclusive, or a data byte of 0x80 or more.
// Any thread; never blocks or allocates.
MMRESULT midiOutShortMsg(HMIDIOUT out, DWORD message);
// patches: 128 words, one per program, bit c = channel c uses it. Every device
// has all its sounds at hand, so both calls only check their arguments.
MMRESULT midiOutCachePatches(HMIDIOUT out, UINT bank, WORD* patches, UINT flags);
// keys: 128 words, one per drum key, bit c = channel c.
MMRESULT midiOutCacheDrumPatches(HMIDIOUT out, UINT patch, WORD* keys, UINT flags);

// Input device numbers: the MIDI input ports, then the loopback input
// ("Sonavel Loopback", LoopbackInputDevice()).
UINT midiInGetNumDevs();
MMRESULT midiInGetDevCaps(UINT device, MIDIINCAPS* caps, UINT size);
// flags: CALLBACK_FUNCTION (callback required) or CALLBACK_NULL. The callback
// gets MIM_DATA between midiInStart and midiInStop/midiInReset only.
MMRESULT midiInOpen(HMIDIIN* in, UINT device, MIDIINPROC callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiInClose(HMIDIIN in);
MMRESULT midiInStart(HMIDIIN in);
MMRESULT midiInStop(HMIDIIN in);
MMRESULT midiInReset(HMIDIIN in);

// flags: TIME_PERIODIC or TIME_ONESHOT. Returns a timer id (nonzero), or 0 when
// refused (delay 0, no callback, or 32 timers already set). The timer follows the
// clock in use when it is set; the callback gets (id, 0, user, 0, 0).
UINT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags);
// After it returns, the callback is not running and will not run again; called
// from inside the timer's own callback it returns at once (the callback is
// not called again). MMSYSERR_INVALPARAM for an unknown or spent timer.
MMRESULT timeKillEvent(UINT timerId);
// Milliseconds of the clock in use: since process start, or the virtual clock
// (0 when it was switched on).
DWORD timeGetTime();
// Accepted for periods of 1-1000 ms (TIMERR_NOCANDO otherwise); the timers are
// always as precise as the machine allows, so they change nothing.
MMRESULT timeBeginPeriod(UINT periodMs);
MMRESULT timeEndPeriod(UINT periodMs);

// ---- Configuration and test hooks ---------------------------------------------

// Where device 0's output goes. Forms: "synth" (sound card, default), "wav:PATH"
// (soft synth rendered offline into a WAV file, implies the virtual clock),
// "capture:PATH" (a text log: one message a line, "<ms with 3 decimals> <hex
// bytes as sent>"), "port:NAME" (a MIDI port whose name contains NAME).
// Returns false for a form it does not know. $SONAVEL_MIDI_OUT gives the default.
// Takes effect at the next open of device 0 (or of the mapper); choosing "wav:"
// switches the virtual clock on at once. The WAV file is created when the
// audio output starts (device 0 opened) and completed when it stops (closed).
// The capture log is complete once the device is closed or FlushMidiOutput
// returned. Device 0's name: "Sonavel Soft Synth" (synth, wav), "Sonavel
// Capture", or the port's name. Program thread.
bool SelectMidiOutput(std::string_view form);
// The form in force, e.g. "synth" or "capture:/tmp/log.txt".
std::string SelectedMidiOutput();
// True when output `device` (0 or MIDI_MAPPER) reaches nothing another program
// could use: device 0 renders into a WAV file, or writes the capture log while
// the virtual clock runs; the mapper only when it sends every channel it plays
// to device 0. False for every other device and form. Program thread.
bool MidiOutputIsPrivate(UINT device);
// Waits until every message sent so far has reached its destination file
// (capture logs). Program thread.
void FlushMidiOutput();

// Switching the clock kills every timer; the virtual clock starts at 0.
// Program thread.
void UseVirtualClock(bool on);
bool VirtualClockInUse();
// Moves the virtual clock forward, running every timer callback that falls due,
// in time order (equal times: lower timer id first), on the calling thread; the
// clock stands at each callback's due millisecond while it runs. Audio that
// follows the clock is rendered up to each callback's moment first. Does nothing
// with the real clock, or when called from inside a timer callback.
void AdvanceVirtualClock(DWORD ms);

// Feeds one short message into the loopback input device, as if it arrived now:
// its callback runs on the calling thread before this returns, if the device is
// open and started. Any thread.
void InjectMidiInput(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
// Index of the loopback input device.
UINT LoopbackInputDevice();

// Closes every device, stops every timer and the timer thread, disconnects the
// PC speaker, stops the audio output, switches the virtual clock off and
// returns to the default configuration ($SONAVEL_MIDI_OUT read again). Program
// thread; for tests and for a clean restart of the layer.
void ResetMultimedia();

} // namespace platform

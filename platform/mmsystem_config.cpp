// The configuration and test calls of the multimedia layer: what device 0 is,
// which clock runs, and returning everything to its initial state.

#include "platform/audio.h"
#include "platform/midi_clock.h"
#include "platform/midi_devices.h"
#include "platform/midi_mapper.h"
#include "platform/midi_output_form.h"
#include "platform/midi_timer.h"
#include "platform/mmsystem.h"
#include "platform/pc.h"

#include <cstdlib>

namespace platform {
namespace mm {
namespace {

void SwitchClock(bool on) {
    if (on == VirtualClockOn()) {
        return;
    }
    KillAllTimers();
    SetVirtualClock(on);
    audio::ClockChanged();
}

// What a form brings with it: a WAV file is rendered in step with the virtual
// clock, so choosing one switches that clock on.
void ApplyForm(const OutputForm& form) {
    if (form.kind == OutputForm::Kind::Wav) {
        audio::SetOutputWavFile(form.argument);
        SwitchClock(true);
    } else {
        audio::SetOutputWavFile("");
    }
}

// Everything is closed and stopped before the process's static objects go away
// (the timer thread, the capture writers and the audio output use them).
void CloseAtExit() {
    StopTimerService();
    CloseAllInputs();
    CloseAllOutputs();
    DisconnectPcSpeaker();
    audio::ResetOutput();
    FreeSoftSynth();
}

} // namespace

void EnsureMultimediaStarted() {
    static const bool started = [] {
        // The process's audio output must exist before the exit handler is
        // registered, so that it is destroyed only after the handler ran.
        (void)audio::OutputDescription();
        std::atexit(&CloseAtExit);
        ApplyForm(CurrentOutputForm());
        return true;
    }();
    (void)started;
}

} // namespace mm

bool SelectMidiOutput(std::string_view form) {
    mm::EnsureMultimediaStarted();
    mm::OutputForm parsed;
    if (!mm::ParseOutputForm(form, &parsed)) {
        return false;
    }
    mm::SetOutputForm(parsed);
    mm::ApplyForm(parsed);
    return true;
}

std::string SelectedMidiOutput() {
    const mm::OutputForm form = mm::CurrentOutputForm();
    switch (form.kind) {
    case mm::OutputForm::Kind::Synth:
        return "synth";
    case mm::OutputForm::Kind::Wav:
        return "wav:" + form.argument;
    case mm::OutputForm::Kind::Capture:
        return "capture:" + form.argument;
    case mm::OutputForm::Kind::Port:
        return "port:" + form.argument;
    }
    return "synth";
}

void UseVirtualClock(bool on) {
    mm::EnsureMultimediaStarted();
    mm::SwitchClock(on);
}

bool VirtualClockInUse() {
    return mm::VirtualClockOn();
}

void AdvanceVirtualClock(DWORD ms) {
    if (!mm::VirtualClockOn()) {
        return;
    }
    mm::AdvanceVirtualTimers(mm::VirtualNowMs() + ms);
}

bool MidiOutputIsPrivate(UINT device) {
    const mm::OutputForm form = mm::CurrentOutputForm();
    const bool renders = form.kind == mm::OutputForm::Kind::Wav ||
                         (form.kind == mm::OutputForm::Kind::Capture && mm::VirtualClockOn());
    if (!renders || (device != 0 && device != MIDI_MAPPER)) {
        return false;
    }
    if (device == 0) {
        return true;
    }
    mm::MapperTable table;
    if (mm::LoadMapperTable(&table) != MMSYSERR_NOERROR) {
        return false;
    }
    for (const mm::ChannelRoute& route : table.routes) {
        if (route.device != 0 && route.device != mm::kChannelNotPlayed) {
            return false;
        }
    }
    return true;
}

void FlushMidiOutput() {
    mm::FlushAllOutputs();
}

void ResetMultimedia() {
    mm::EnsureMultimediaStarted();
    mm::StopTimerService();
    mm::CloseAllInputs();
    mm::CloseAllOutputs();
    DisconnectPcSpeaker();
    audio::ResetOutput();
    mm::SetVirtualClock(false);
    mm::ResetOutputForm();
    mm::ApplyForm(mm::CurrentOutputForm());
}

} // namespace platform

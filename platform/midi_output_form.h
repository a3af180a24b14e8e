#pragma once
// What output device 0 really is: the forms SelectMidiOutput and
// $SONAVEL_MIDI_OUT take.

#include <string>
#include <string_view>

namespace platform::mm {

struct OutputForm {
    enum class Kind { Synth, Wav, Capture, Port };
    Kind kind = Kind::Synth;
    std::string argument; // the path or port name; empty for Synth
};

// "synth", "wav:PATH", "capture:PATH", "port:NAME" (the kind without regard to
// case, the argument as given and not empty). false for anything else.
bool ParseOutputForm(std::string_view text, OutputForm* out);

// The form in force: the last SelectMidiOutput, else $SONAVEL_MIDI_OUT, else
// "synth" (a $SONAVEL_MIDI_OUT that cannot be understood is named once on
// stderr and ignored). Program thread.
OutputForm CurrentOutputForm();
void SetOutputForm(const OutputForm& form);
// Back to the default ($SONAVEL_MIDI_OUT read again).
void ResetOutputForm();

// The first open or timer of the process: applies $SONAVEL_MIDI_OUT (a WAV file
// switches the virtual clock on) and arranges for every device, timer and
// output to be closed at exit. Idempotent; any thread.
void EnsureMultimediaStarted();

} // namespace platform::mm

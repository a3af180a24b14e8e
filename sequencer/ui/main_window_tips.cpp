#include "sequencer/ui/main_window_tips.h"

#include "sequencer/ui/main_window_layout.h"

namespace sequencer::ui {

std::string_view ControlTip(int id) {
    switch (id) {
    case cmd::kRecord:
        return "Record from MIDI input at the song position (R)";
    case cmd::kPlay:
        return "Play from the song position (P)";
    case cmd::kRewind:
        return "Back to the start of the song (W)";
    case cmd::kFastForward:
        return "One beat forward; hold to keep moving (F)";
    case cmd::kStop:
        return "Stop (Esc or S)";
    case ctl::kMarkerButton1 + 0:
        return "Go to the 1st marker (Ctrl+F1); Shift+F1 sets it";
    case ctl::kMarkerButton1 + 1:
        return "Go to the 2nd marker (Ctrl+F2); Shift+F2 sets it";
    case ctl::kMarkerButton1 + 2:
        return "Go to the 3rd marker (Ctrl+F3); Shift+F3 sets it";
    case ctl::kMarkerButton1 + 3:
        return "Go to the 4th marker (Ctrl+F4); Shift+F4 sets it";
    case ctl::kMarkerButton1 + 4:
        return "Go to the 5th marker (Ctrl+F5); Shift+F5 sets it";
    case ctl::kPositionText:
        return "The song position (measure : beat : tick); double-click to go to "
               "another time (Ctrl+G)";
    case ctl::kMuteBox:
        return "Mute the current track";
    case ctl::kMidiThruBox:
        return "Send what comes in from MIDI input on to the output";
    case ctl::kMetronomeBox:
        return "Click the beats while the song runs";
    case ctl::kTempoText:
        return "The tempo at the song position (\"Ext\" with external sync)";
    case ctl::kTempoSpin:
        return "Change the tempo by one";
    case ctl::kOpenButton:
        return "Open a song, MIDI or score file (Ctrl+O)";
    case ctl::kSaveButton:
        return "Save the song (Ctrl+S)";
    case ctl::kSaveAsButton:
        return "Save the song under a new name (Ctrl+Shift+S)";
    case ctl::kNewButton:
        return "Start a new song (Ctrl+N)";
    case ctl::kHelpButton:
        return "Help on what you did last (F1: the index)";
    case ctl::kBackButton:
        return "Back to the track list";
    default:
        return {};
    }
}

} // namespace sequencer::ui

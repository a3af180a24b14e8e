#pragma once
// The shared file dialogs (GETOPENFILENAME, GETSAVEASFILENAME) as the
// sequencer asks for them through its host (support::FileChoicePort): the
// type masks it offers and its kind buttons.
//
// Kinds: 0 or 1 a standard MIDI file of that format, 3 score, 4 song, 5
// playlist (support::SongKind). The type mask says which kinds the dialog
// offers (0x07 MIDI, 0x08 score, 0x10 song, 0x20 playlist); the last kind
// button (210-213) is the caller's, and the dialog stores the chosen one back.

#include "support/file_choice_port.h"

namespace sequencer {

inline constexpr int kMaskMidi = 0x07;
inline constexpr int kMaskScore = 0x08;
inline constexpr int kMaskSong = 0x10;
inline constexpr int kFirstKindButton = 210; // 210 MIDI, 211 score, 212 song, 213 playlist

} // namespace sequencer

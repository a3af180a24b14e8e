#pragma once
// The score's marks that carry no duration: key and clef changes (with the room
// they take in front of their column), dynamics and their ramps (which set the
// velocities of the notes they govern), patch changes and the measure marks.
//
// Failures return false with the store's code in score.lastError().
// Threads: the program thread only.

#include "notation/score/score.h"
#include "notation/score/symbol_entry.h"

#include <array>
#include <cstdint>

namespace notation {

// Key changes land on the bar line of the measure containing T.
bool ChangeKey(Score& score, int staff, std::uint32_t t, std::uint8_t keyCode,
               std::uint8_t clefGlyph);
// Removes the key mark at T (the caller deletes the key-signature entry).
bool RemoveKeyChange(Score& score, int staff, std::uint32_t t);

// `clef` is an entry of kind 10-13 with its time in `t`.
bool ChangeClef(Score& score, int staff, std::uint32_t t, const SymbolEntry& clef);
bool RemoveClefChange(Score& score, int staff, std::uint32_t t);

// The eight dynamics velocities of K3.INI [Sonavel]: PPP, PP, P, MP, MF, F, FF,
// FFF (defaults 20, 35, 50, 65, 80, 95, 110, 127).
struct DynamicsVelocities {
    std::array<std::uint8_t, 8> value{20, 35, 50, 65, 80, 95, 110, 127};
    // Reads the settings from K3.INI (missing keys keep their defaults).
    static DynamicsVelocities FromProfile();
};
void SetDynamicsVelocities(const DynamicsVelocities& velocities);
const DynamicsVelocities& CurrentDynamicsVelocities();
// The velocity a dynamic of kind 37-44 stands for.
std::uint8_t DynamicVelocity(int kind);

// Dynamics (kinds 37-44) and ramps (46 Cresc., 47 Dim.) at time t.
bool PlaceDynamic(Score& score, int staff, std::uint32_t t, SymbolEntry& entry, bool redraw);
// A program change at time t; with `ask` the program number comes from the
// patch dialog (PlacementView::askPatch), whose Cancel places nothing (true).
bool PlacePatch(Score& score, int staff, std::uint32_t t, SymbolEntry& entry, bool redraw,
                bool ask);
// Reinserts every entry at T whose kind is not `kind`, so entries of `kind` come first.
bool MoveToFront(Score& score, int staff, std::uint32_t t, int kind);
// Toggles the measure-mark bit of kind 48, 49, 67 or 68 on the measure containing T.
bool ToggleMeasureMark(Score& score, int kind, std::uint32_t t);

} // namespace notation

#pragma once
// The shared fader box (FADERBOX) as the program reaches it: a port that the Qt
// layer implements with the real fader window and tests with a script.
//
// run() shows the fader for one number and returns the chosen value, or the
// initial value when the user cancels. While the user drags, every new position
// is handed to `moved` at once (the owner's 0x41B-0x41E messages), so the
// caller can apply it live. For the kinds that report moves, the caller treats
// the returned value as the fader's final message and applies it once more.

#include "platform/win_types.h"

#include <functional>

namespace sequencer {

// Format string ids of the fader kinds the sequencer opens.
namespace fader {
inline constexpr int kChannel = 56;       // "Midi Channel = %d", 0..16, 0x41C
inline constexpr int kTempo = 58;         // "Tempo = %d", 40..240, 0x41B
inline constexpr int kVolume = 60;        // "Volume = %d", -64..64, 0x41D
inline constexpr int kTranspose = 62;     // "Transpose = %d", -64..64, 0x41E
inline constexpr int kNoteChannel = 64;   // "Midi Channel = %d", 1..16, no moves
inline constexpr int kNoteVolume = 66;    // "Volume = %d", -64..64, no moves
inline constexpr int kNoteTranspose = 68; // "Transpose = %d", -64..64, no moves
} // namespace fader

// The window messages the moves stand for, kept as names for the view.
inline constexpr platform::UINT UM_NEWTEMPO = 1051;   // 0x41B
inline constexpr platform::UINT UM_NEWCHANNEL = 1052; // 0x41C
inline constexpr platform::UINT UM_NEWVOLUME = 1053;  // 0x41D
inline constexpr platform::UINT UM_NEWPITCH = 1054;   // 0x41E

class FaderPort {
public:
    virtual ~FaderPort() = default;
    virtual int run(platform::HWND owner, int formatId, int initial,
                    const std::function<void(int value)>& moved) = 0;
};

// The absent user: nothing moves and the initial value comes back.
class NoFader final : public FaderPort {
public:
    int run(platform::HWND, int, int initial, const std::function<void(int)>&) override {
        return initial;
    }
};

} // namespace sequencer

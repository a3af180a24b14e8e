#pragma once
// The main window's menu "MAINMENU" and its accelerators as data: every item's
// command id, text and accelerator, whether it is still in the menu, grayed or
// checked. The Qt view builds its menu bar from items() and asks the program
// for the state before showing a menu.
//
// Items the driver cannot serve are removed, not grayed (pruning by capability
// bits): External Synthesizers needs both synthesizer bits, Sync one of the two
// sync bits, Midi Mapper the mapper bit.
//
// Threads: the program thread only.

#include "platform/win_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace sequencer {

// Command ids of the menu, the buttons and the accelerators.
namespace cmd {
inline constexpr int kOpen = 100;
inline constexpr int kNew = 101;
inline constexpr int kSave = 102;
inline constexpr int kSaveAs = 103;
inline constexpr int kExit = 105;
inline constexpr int kTrackName = 200;
inline constexpr int kMute = 201;
inline constexpr int kLoop = 202;
inline constexpr int kForceChannel = 203;
inline constexpr int kVolume = 204;
inline constexpr int kPitch = 205;
inline constexpr int kErase = 206;
inline constexpr int kCut = 300;
inline constexpr int kCopy = 301;
inline constexpr int kPaste = 302;
inline constexpr int kQuantize = 303;
inline constexpr int kLength = 304;
inline constexpr int kEditPitch = 305;
inline constexpr int kEditVolume = 306;
inline constexpr int kEditChannel = 307;
inline constexpr int kInsertEvent = 308;
inline constexpr int kGoto = 400;
inline constexpr int kGotoMarker1 = 401; // .. 405
inline constexpr int kSetMarker1 = 407;  // .. 411
inline constexpr int kPlay = 500;
inline constexpr int kRecord = 501;
inline constexpr int kStop = 502;
inline constexpr int kRewind = 503;
inline constexpr int kFastForward = 504;
inline constexpr int kStepRecord = 505;
inline constexpr int kTempo = 506;
inline constexpr int kSpaceBar = 599; // Stop while running, otherwise Record
inline constexpr int kSync = 600;
inline constexpr int kEventFilter = 601;
inline constexpr int kMidiThru = 602;
inline constexpr int kMetronome = 603;
inline constexpr int kTempoMap = 604;
inline constexpr int kMeterMap = 605;
inline constexpr int kExternalSynths = 606;
inline constexpr int kMidiMapper = 607;
inline constexpr int kHelpOnHelp = 900;
inline constexpr int kHelpIndex = 901;
inline constexpr int kAbout = 902;
inline constexpr int kKeldara = 903;
// Buttons that send commands of their own ids: Help (8) and Back (1).
inline constexpr int kHelpButton = 8;
inline constexpr int kBackButton = 1;
// Bottom buttons Open, Save, Save As, New.
inline constexpr int kOpenButton = 9;
inline constexpr int kSaveButton = 10;
inline constexpr int kSaveAsButton = 11;
inline constexpr int kNewButton = 12;
// Marker buttons 1010..1014 send 401..405 while stopped.
inline constexpr int kMarkerButton1 = 1010;
} // namespace cmd

// A key that sends a command. `key` is the key's name as the view maps it
// ("P", "Esc", "F1", "Del", "Ins", "Space"); the modifiers are flags.
struct Accelerator {
    std::string_view key;
    bool shift = false;
    bool ctrl = false;
    int command = 0;
};

struct MenuItem {
    int menu = 0; // index of its popup in kMenuTitles
    int id = 0;   // 0 for a separator
    std::string_view text;
    bool present = true; // false once pruned
    bool grayed = false;
    bool checked = false;
};

// The popups' titles, left to right.
inline constexpr std::string_view kMenuTitles[] = {"&File",     "&Track",   "&Edit", "&Goto",
                                                   "&Controls", "&Options", "&Help"};

class MenuModel {
public:
    MenuModel();

    const std::vector<MenuItem>& items() const { return items_; }
    // The item of a command id; nullptr when the menu has none (or it was pruned).
    const MenuItem* find(int id) const;
    bool present(int id) const { return find(id) != nullptr; }
    bool grayed(int id) const;
    bool checked(int id) const;
    void setGrayed(int id, bool grayed);
    void setChecked(int id, bool checked);

    // Removes the items the driver's capability bits (DEVCAP_*) cannot serve.
    // Removing is for good: a later check with more bits does not bring them back.
    void Prune(platform::DWORD capabilityBits);

    // The accelerator table "MAINMENU".
    static const std::vector<Accelerator>& accelerators();
    // The command a key sends, 0 when none.
    static int CommandForKey(std::string_view key, bool shift, bool ctrl);

private:
    MenuItem* at(int id);
    std::vector<MenuItem> items_;
};

} // namespace sequencer

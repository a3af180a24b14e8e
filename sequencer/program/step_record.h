#pragma once
// The step-record window (class "R30KEYMESSAGE", caption "Step Recording") as
// logic. While it is shown, notes played on the MIDI keyboard arrive as the
// driver's broadcast messages: SV30NOTEON collects a note, SV30ALLOFF (every
// key released) enters the collected chord at the time in the window's fields
// with the step size as duration and moves the time on by one step, and
// SV30PEDAL pressed chooses the next note value. Space enters a rest.
//
// The window has a platform window handle of its own (top-level, so that the
// broadcasts reach it); its procedure hands the registered messages to
// onMessage(). While shown, the main window is disabled.
//
// Threads: the program thread only.

#include "platform/win_types.h"
#include "sequencer/model/song.h"
#include "support/dialog_field.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace sequencer {

inline constexpr std::string_view kStepRecordClass = "R30KEYMESSAGE";
inline constexpr std::string_view kStepRecordCaption = "Step Recording"; // string 531
inline constexpr int kStepRecordHelpContext = 10500;
inline constexpr std::uint32_t kMaxStepNotes = 399;

// Keys the window handles itself.
enum class StepKey { Tab, Space, Enter, CtrlF1, CtrlF2, CtrlF3, CtrlF4, CtrlF5, Other };

class StepRecord {
public:
    // Control ids.
    static constexpr int kStepId = 811;
    static constexpr int kMeasureId = 812;
    static constexpr int kBeatId = 813;
    static constexpr int kTickId = 814;
    static constexpr int kFirstValueButton = 815; // Thirty Second .. Whole: 815-820
    static constexpr int kTripletButton = 821;
    static constexpr int kDottedButton = 822;
    static constexpr int kOkButton = 1;
    static constexpr int kHelpButton = 8;
    enum class Modifier { None, Triplet, Dotted };

    struct Note {
        std::uint8_t note = 0;
        std::uint8_t channel = 0;
        std::uint8_t velocity = 0;
    };

    // `currentTrack` gives the track list's selected row (0-63); `changed` is
    // called after the song position or a track changed (row, event list and
    // position text to redraw).
    StepRecord(Song& song, platform::HWND mainWindow, std::function<int()> currentTrack,
               std::function<void()> changed = {});

    // Creates the window's handle (hidden) and finds the broadcast numbers.
    // False when no handle could be had.
    bool Create();
    void Destroy();
    platform::HWND window() const { return window_; }

    // Command 505 while stopped: fills the fields, disables the main window,
    // puts the focus on 811 and starts taking broadcasts.
    void Show();
    bool shown() const { return shown_; }
    // OK (1): takes the position and the step from the fields, enables the
    // main window and hides the window. The collection is cleared.
    void Ok();

    // The broadcasts, as the window's procedure receives them.
    platform::LRESULT onMessage(platform::UINT message, platform::WPARAM wParam,
                                platform::LPARAM lParam);
    void NoteOn(std::uint8_t note, std::uint8_t channel, std::uint8_t velocity);
    void AllOff();
    void Pedal(std::uint8_t value);

    // A key pressed in one of the 14 controls; true when the window consumed
    // it (Tab, Space, Enter, and Ctrl+F1-F5 in the time fields), so that
    // neither its key-up nor its character reaches the control.
    bool Key(StepKey key, bool shift = false);
    int focus() const { return focus_; }
    void setFocus(int id) { focus_ = id; }

    // A note value button (815-820) or a modifier (821, 822) clicked.
    void Click(int buttonId);
    int noteValueButton() const { return valueButton_; }
    Modifier modifier() const { return modifier_; }
    std::uint32_t stepSize() const { return stepSize_; }
    // The spins: 807 step (1-9999), 808-810 the time fields.
    void Spin(int spinId, bool up);

    const std::array<Note, kMaxStepNotes>& notes() const { return notes_; }
    std::uint32_t noteCount() const { return noteCount_; }

    support::NumberField step{kStepId, 807, 1, 9999, {}};
    support::NumberField measure{kMeasureId, 808, 1, 9999, {}};
    support::NumberField beat{kBeatId, 809, 1, 999, {}};
    support::NumberField tick{kTickId, 810, 0, 479, {}};

    // Whether the main window takes input (false while this window is shown).
    bool mainEnabled() const { return mainEnabled_; }

    // Called after Show(), Ok() and each broadcast handled while shown, so
    // that a view follows the window's state and fields. Empty: nobody.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    void showPosition();
    // The time in 812-814 and the step in 811; false on a page failure.
    bool readFields();
    void chooseValue(int button);
    void report();
    void notify();

    Song& song_;
    platform::HWND mainWindow_;
    std::function<int()> currentTrack_;
    std::function<void()> changed_;
    std::function<void()> observer_;
    platform::HWND window_ = 0;
    platform::UINT noteOnMessage_ = 0;
    platform::UINT allOffMessage_ = 0;
    platform::UINT pedalMessage_ = 0;
    bool shown_ = false;
    bool mainEnabled_ = true;
    int focus_ = kStepId;
    std::uint32_t stepSize_ = 60;
    int valueButton_ = kFirstValueButton + 2; // Eighth Note
    Modifier modifier_ = Modifier::None;
    std::array<Note, kMaxStepNotes> notes_{};
    std::uint32_t noteCount_ = 0;
};

} // namespace sequencer

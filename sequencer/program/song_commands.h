#pragma once
// The File commands (Open, New, Save, Save As), the Goto commands (Goto, the
// five markers and setting them), the tempo field with its spin, and the
// Tempo command, as logic over the song.
//
// Open, New, Save and Save As are refused while the transport runs (message
// 27). Open and New ask message 8 when the song has changed: Yes saves first
// (a failed save stops the command), No goes on, Cancel stops.
//
// Threads: the program thread only.

#include "drivers/contract/driver_table.h"
#include "platform/message_numbers.h"
#include "platform/win_types.h"
#include "sequencer/model/ask_time_dialog.h"
#include "sequencer/model/song.h"
#include "sequencer/program/song_commands_file_dialog.h"
#include "sequencer/program/track_settings_fader.h"
#include "support/dialog_port.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sequencer {

inline constexpr std::string_view kExternalTempoText = "Ext"; // string 684
inline constexpr int kFileHelpContext = 10100;
inline constexpr int kTempoHelpContext = 10500;

// The time dialog (200) as the dialog port runs it: the view or a script fills
// `dialog`'s fields; OK always closes it (the fields are taken as typed).
class AskTimeModel final : public support::DialogModel {
public:
    explicit AskTimeModel(AskTimeDialog& d) : dialog(d) {}
    int templateId() const override { return kAskTimeDialogId; }
    support::DialogCheck ok() override { return support::DialogCheck::Accepted; }
    AskTimeDialog& dialog;
};

// What the song commands need of the transport and the driver while running.
struct SongPlayState {
    std::function<bool()> running;
    // The driver has played its end item (MPU_DONE_PLAYING).
    std::function<bool()> driverDone;
    // The clock source: 0x80 internal, else external (the tempo field shows "Ext").
    std::function<std::uint8_t()> syncMode;
};

class SongCommands {
public:
    SongCommands(Song& song, drivers::DriverTable& driver, platform::HWND window)
        : song_(song), driver_(driver), window_(window) {}

    void setPlayState(SongPlayState state) { play_ = std::move(state); }

    // ---- File --------------------------------------------------------------------
    // OpenSong (100): true when a file was read into the song.
    bool OpenSong(support::FileChoicePort& files);
    // New (101): true when a new song replaced the old one.
    bool New(support::FileChoicePort& files);
    // Save (102): to the current file; a song without a file goes to Save As.
    bool Save(support::FileChoicePort& files);
    // Save As (103): a song file under a chosen name. The score kind is
    // refused with message 67 (parameter 4); the dialog offers song and score.
    bool SaveAs(support::FileChoicePort& files);
    // Message 8 when the song changed; false when the user cancelled or the
    // save failed (the caller's command stops).
    bool AskToSave(support::FileChoicePort& files);
    // The current file ("" for a new song).
    const std::string& path() const { return path_; }

    // ---- Goto --------------------------------------------------------------------
    // 400: AskTime(songPosition, 585) through the dialog port.
    void Goto();
    // 401-405: the position becomes marker n (1-5).
    void GotoMarker(int n);
    // 407-411: AskTime(marker n, 579 + n) becomes marker n.
    void SetMarker(int n);
    // After every move: FindTempo at the position (the tempo field follows).
    void PositionMoved();
    // "%04u : %03u : %03u" of the position.
    std::string PositionText();
    // The measure of marker n, without leading zeros (its button's text).
    std::string MarkerText(int n);

    // ---- Tempo -------------------------------------------------------------------
    // The tempo field: the current tempo with internal sync, otherwise "Ext".
    std::string TempoText() const;
    // The tempo spin (internal sync only): the tempo entry in effect moves by
    // 1 within 40..240 and the driver hears it.
    void TempoSpin(bool up);
    // 506: the fader box with "Tempo = %d"; each move is the new current tempo;
    // when the box closes the current entry is written over the map's first.
    void TempoCommand(FaderPort& fader);

    int lastKindButton = kFirstKindButton + 2; // the song button

private:
    bool running() const { return play_.running && play_.running(); }
    bool refuseWhileRunning();
    void report(platform::WORD number);
    bool writeTo(const std::string& path);
    void setTempo(std::uint8_t tempo);

    Song& song_;
    drivers::DriverTable& driver_;
    platform::HWND window_;
    SongPlayState play_;
    std::string path_;
};

} // namespace sequencer

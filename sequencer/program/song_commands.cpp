#include "sequencer/program/song_commands.h"

#include "platform/files.h"
#include "platform/message_numbers.h"
#include "sequencer/files/song_file.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/tempo_map_dialog.h"
#include "sequencer/model/time_format.h"
#include "support/error_handler.h"
#include "support/file_type.h"
#include "support/message_box.h"

#include <algorithm>

namespace sequencer {
namespace {

// The kinds the sequencer reads: standard MIDI, score and song files.
constexpr int kOpenMask = kMaskMidi | kMaskScore | kMaskSong;
// Save As offers the song kind and, to refuse it plainly, the score kind.
constexpr int kSaveMask = kMaskScore | kMaskSong;

// The index of the tempo entry in effect at `time`: the last one at or before it.
bool TempoIndexAt(Song& song, std::uint32_t time, std::uint32_t& index, TempoEntry& entry) {
    TempoReader reader(song);
    TempoEntry e;
    std::uint32_t i = 0;
    bool found = false;
    while (reader.Next(e)) {
        if (e.time > time && found) {
            break;
        }
        index = i;
        entry = e;
        found = true;
        ++i;
    }
    song.store().ReleasePage();
    return !reader.failed() && found;
}

// Whether `path` holds a file of another kind than a song: the MIDI or score
// file the song was read from, which Save must not overwrite with song bytes.
// A file that has gone, or is not recognised, is written as before.
bool HoldsAnotherKind(const std::string& path) {
    platform::OFSTRUCT of{};
    const platform::HFILE file = platform::OpenFile(path.c_str(), of, platform::OF_READ);
    if (file == platform::HFILE_ERROR) {
        return false;
    }
    const int kind = support::GETFILETYPE(file); // closes the file when it is not recognised
    if (kind == support::kKindUnknown) {
        return false;
    }
    platform::_lclose(file);
    return kind != support::kKindSong;
}

} // namespace

void SongCommands::report(platform::WORD number) {
    song_.store().ReleasePage();
    support::ERROR_HANDLER(window_, number, 0);
}

bool SongCommands::refuseWhileRunning() {
    if (!running()) {
        return false;
    }
    support::ERROR_HANDLER(window_, msg::kWhilePlaying, 0);
    return true;
}

bool SongCommands::AskToSave(support::FileChoicePort& files) {
    if (song_.unchanged != 0) {
        return true;
    }
    switch (support::ERROR_HANDLER(window_, msg::kSaveChanges, 0)) {
    case support::IDYES:
        return Save(files);
    case support::IDNO:
        return true;
    default:
        return false;
    }
}

bool SongCommands::OpenSong(support::FileChoicePort& files) {
    if (refuseWhileRunning() || !AskToSave(files)) {
        return false;
    }
    const std::optional<support::FileChoice> choice =
        files.chooseFileToOpen(window_, kOpenMask, lastKindButton);
    if (!choice) {
        return false;
    }
    platform::OFSTRUCT of{};
    const platform::HFILE file = platform::OpenFile(choice->path.c_str(), of, platform::OF_READ);
    if (file == platform::HFILE_ERROR) {
        return false; // the dialog saw the file a moment ago; nothing to add
    }
    // The readers empty the song first and leave a new song behind on failure.
    const platform::WORD code = ReadSongByKind(file, choice->kind, song_);
    platform::_lclose(file);
    song_.store().ReleasePage();
    song_.songPosition = 0;
    if (code != 0) {
        path_.clear();
        song_.title = std::string(kTitlePrefix) + std::string(kUnnamedSong);
        support::ERROR_HANDLER(window_, code, 0);
        PositionMoved();
        return false;
    }
    song_.unchanged = 1;
    path_ = choice->path;
    song_.title = std::string(kTitlePrefix) + path_;
    PositionMoved();
    return true;
}

bool SongCommands::New(support::FileChoicePort& files) {
    if (refuseWhileRunning() || !AskToSave(files)) {
        return false;
    }
    if (!NewSong(song_)) {
        report(StoreError(song_));
        return false;
    }
    path_.clear();
    PositionMoved();
    return true;
}

bool SongCommands::writeTo(const std::string& path) {
    const platform::WORD code = WriteSongFile(song_, path.c_str());
    song_.store().ReleasePage();
    if (code != 0) {
        support::ERROR_HANDLER(window_, code, 0);
        return false;
    }
    return true;
}

bool SongCommands::Save(support::FileChoicePort& files) {
    if (refuseWhileRunning()) {
        return false;
    }
    if (path_.empty() || HoldsAnotherKind(path_)) {
        return SaveAs(files);
    }
    return writeTo(path_);
}

bool SongCommands::SaveAs(support::FileChoicePort& files) {
    if (refuseWhileRunning()) {
        return false;
    }
    // The sequencer writes only songs: the dialog starts on the song kind even
    // after a MIDI or score file was opened (it has no MIDI button, and the
    // score kind it offers is refused with message 67).
    int button = kFirstKindButton + 2;
    const std::optional<support::FileChoice> choice =
        files.chooseFileToSave(window_, kSaveMask, button, path_);
    if (!choice) {
        return false;
    }
    lastKindButton = button;
    if (choice->kind != support::kKindSong) {
        support::ERROR_HANDLER(window_, msg::kSaveKind, support::kKindSong);
        return false;
    }
    if (!writeTo(choice->path)) {
        return false;
    }
    path_ = choice->path;
    song_.title = std::string(kTitlePrefix) + path_;
    return true;
}

// ---- Goto ---------------------------------------------------------------------------

namespace {
std::uint32_t AskTimeThroughPort(Song& song, std::uint32_t initial, int title,
                                 platform::HWND window) {
    return AskTime(song, initial, title, window, [window](AskTimeDialog& dialog) {
        AskTimeModel model(dialog);
        return support::RunDialog(window, model);
    });
}
} // namespace

void SongCommands::Goto() {
    if (running()) {
        return;
    }
    song_.songPosition = AskTimeThroughPort(song_, song_.songPosition, kGotoTitleString, window_);
    PositionMoved();
}

void SongCommands::GotoMarker(int n) {
    if (running() || n < 1 || n > kMarkerCount) {
        return;
    }
    song_.songPosition = song_.markers[static_cast<std::size_t>(n - 1)];
    PositionMoved();
}

void SongCommands::SetMarker(int n) {
    if (running() || n < 1 || n > kMarkerCount) {
        return;
    }
    std::uint32_t& marker = song_.markers[static_cast<std::size_t>(n - 1)];
    marker = AskTimeThroughPort(song_, marker, kMarkerTitleString + n, window_);
    PositionMoved();
}

void SongCommands::PositionMoved() {
    if (!FindTempo(song_, song_.songPosition)) {
        report(StoreError(song_));
        return;
    }
    song_.store().ReleasePage();
}

std::string SongCommands::PositionText() {
    std::string text;
    if (!FormatTime(song_, song_.songPosition, text)) {
        report(StoreError(song_));
        return std::string(kNoTimeText);
    }
    song_.store().ReleasePage();
    return text;
}

std::string SongCommands::MarkerText(int n) {
    MeasureBeatTick mbt;
    if (n < 1 || n > kMarkerCount ||
        !SplitTime(song_, song_.markers[static_cast<std::size_t>(n - 1)], mbt)) {
        song_.store().ReleasePage();
        return {};
    }
    song_.store().ReleasePage();
    return std::to_string(mbt.measure);
}

// ---- Tempo --------------------------------------------------------------------------

std::string SongCommands::TempoText() const {
    const std::uint8_t sync = play_.syncMode ? play_.syncMode() : drivers::CLOCK_INTERNAL;
    if (sync != drivers::CLOCK_INTERNAL) {
        return std::string(kExternalTempoText);
    }
    return std::to_string(song_.currentTempo.entry.tempo);
}

void SongCommands::setTempo(std::uint8_t tempo) {
    if (driver_.bound()) {
        driver_.MPU_SET_TEMPO(static_cast<platform::WORD>(window_), tempo);
    }
    song_.unchanged = 0;
}

void SongCommands::TempoSpin(bool up) {
    const std::uint8_t sync = play_.syncMode ? play_.syncMode() : drivers::CLOCK_INTERNAL;
    if (sync != drivers::CLOCK_INTERNAL) {
        return;
    }
    const bool live = running() && !(play_.driverDone && play_.driverDone()) && driver_.bound();
    const std::uint32_t at = live ? driver_.MPU_CURRENT_TIME() : song_.songPosition;
    std::uint32_t index = 0;
    TempoEntry entry;
    if (!TempoIndexAt(song_, at, index, entry)) {
        report(StoreError(song_));
        return;
    }
    const int start = live ? static_cast<int>(driver_.MPU_CURRENT_TEMPO() & 0xFF) : entry.tempo;
    const int tempo = std::clamp(start + (up ? 1 : -1), kTempoMin, kTempoMax);
    entry.tempo = static_cast<std::uint8_t>(tempo);
    if (!WriteTempo(song_, index, entry)) {
        report(StoreError(song_));
        return;
    }
    song_.store().ReleasePage();
    if (!live || song_.currentTempo.entry.time == entry.time) {
        song_.currentTempo.entry.tempo = entry.tempo;
    }
    setTempo(entry.tempo);
}

void SongCommands::TempoCommand(FaderPort& fader) {
    int tempo = song_.currentTempo.entry.tempo;
    if (running() && !(play_.driverDone && play_.driverDone()) && driver_.bound()) {
        tempo = static_cast<int>(driver_.MPU_CURRENT_TEMPO() & 0xFF);
    }
    tempo = std::clamp(tempo, kTempoMin, kTempoMax);
    auto moved = [this](int value) {
        song_.currentTempo.entry.tempo = static_cast<std::uint8_t>(value);
        setTempo(song_.currentTempo.entry.tempo);
    };
    moved(fader.run(window_, fader::kTempo, tempo, moved));
    // The chosen tempo goes into the entry in effect. Writing the current
    // entry's time over the first entry, as the old program did, would move the
    // map's first entry off time 0 whenever the position lay past a tempo change.
    std::uint32_t index = 0;
    TempoEntry entry;
    if (!TempoIndexAt(song_, song_.currentTempo.entry.time, index, entry)) {
        report(StoreError(song_));
        return;
    }
    entry.tempo = song_.currentTempo.entry.tempo;
    if (!WriteTempo(song_, index, entry)) {
        report(StoreError(song_));
        return;
    }
    song_.store().ReleasePage();
}

} // namespace sequencer

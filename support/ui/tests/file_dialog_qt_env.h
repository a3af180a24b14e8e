#pragma once
// What the file dialog tests share: one QApplication on the offscreen
// platform, a temporary folder with files of each kind, and a way to act on
// a modal dialog once its own event loop runs.

#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace support::ui::test {

// A fresh folder under the system's temporary folder, removed at the end.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& path() const { return path_; }
    std::string at(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file whose first bytes make it a song, score, playlist, MIDI
    // file of format `midiFormat`, or plain text.
    enum class Kind { Song, Score, Playlist, Midi, Text };
    void write(const std::string& name, Kind kind, int midiFormat = 1) const;
    void makeFolder(const std::string& name) const;

private:
    std::string path_;
};

// Posts `act` to run on the active modal widget as soon as one is up; gives up
// (failing the test) after many turns, so a dialog that never shows cannot hang.
void whenModalIsUp(std::function<void(QWidget* modal)> act, int turnsLeft = 1000);

// The texts of a list widget's rows.
std::vector<std::string> rows(QWidget* dialog, int listId);

} // namespace support::ui::test

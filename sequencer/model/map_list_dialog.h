#pragma once
// What the Tempo Map and Time Signature Map dialogs share as headless models: a
// list of one line per map entry with one line selected, and the way a page
// failure ends them: reported to the owner window with the store's code, and
// the dialog closed (closed() turns true).

#include "platform/win_types.h"
#include "sequencer/model/song.h"

#include <string>
#include <vector>

namespace sequencer {

class MapListDialog {
public:
    const std::vector<std::string>& lines() const { return lines_; }
    int selection() const { return selection_; }
    // Selects `line`, kept within the list (0 when the list is empty).
    void Select(int line);
    bool closed() const { return closed_; }
    // The song and owner window the entry dialogs (1000, 1100) are made with.
    Song& song() const { return song_; }
    platform::HWND window() const { return window_; }

protected:
    MapListDialog(Song& song, platform::HWND window) : song_(song), window_(window) {}
    ~MapListDialog() = default;

    // Releases the store's current page, reports the store's code to the owner
    // window and closes the dialog. Returns false, for the caller to return.
    bool Fail();

    Song& song_;
    platform::HWND window_;
    std::vector<std::string> lines_;
    int selection_ = 0;

private:
    bool closed_ = false;
};

} // namespace sequencer

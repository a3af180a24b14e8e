#pragma once
// Our own editor of the MIDI mapper's channel table, in place of the Control
// Panel's "Midi Mapper" applet, and EDITMIDIMAPPER, which opens it and later
// cleans up after it.
//
// The editor shows one row per MIDI channel: the output device that plays it
// (or "none") and the channel it is played on. "&Ok" writes the table to the
// mapper file (platform::mm::MapperFilePath) and closes; "&Cancel" and the
// close box close without writing. A file that cannot be understood opens as
// the default table with a note in the status line; writing replaces it.
//
// EDITMIDIMAPPER (window), first call: 1 when the library's mapper-name block
// is gone (after the last UNUSE_K3DLL); otherwise the editor opens (or, when it
// is already open, comes to the front) and 0 is returned. When the editor
// closes, message 0x7E9 is posted to the calling window, which calls
// EDITMIDIMAPPER again. Second call: an editor that was already open before the
// first call is left open; the one it opened itself is closed if still up. The
// flags are cleared and 0 is returned. GUI thread only.

#include "platform/midi_mapper.h"
#include "platform/win_types.h"

#include <QPointer>
#include <QWidget>
#include <string>

class QComboBox;

namespace support::ui {

class K3Static;

// The message the editor's close posts to the window that opened it (the
// sequencer's UM_MAPPERCLOSED).
inline constexpr platform::UINT kMapperClosedMessage = 0x7E9;

// Control ids: device choice of channel c (1-16) is 1100 + c, its played-on
// channel 1200 + c; the status line 1300; buttons 1 (OK) and 2 (Cancel).
inline constexpr int kMapperDeviceBase = 1100;
inline constexpr int kMapperChannelBase = 1200;
inline constexpr int kMapperStatusId = 1300;

class MapperEditor : public QWidget {
    Q_OBJECT
public:
    // Reads the table from `path` (a missing file: the default table).
    explicit MapperEditor(std::string path, QWidget* parent = nullptr);

    // The table as the rows show it.
    platform::mm::MapperTable table() const;
    void setTable(const platform::mm::MapperTable& table);
    QString status() const;
    const std::string& path() const { return path_; }
    // OK: writes the file; true when written (the editor then closes).
    bool save();

signals:
    // The editor window has closed (by OK, Cancel or the close box).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    QComboBox* deviceBox(int channel) const;
    QComboBox* channelBox(int channel) const;

    std::string path_;
    K3Static* status_;
    bool closing_ = false;
};

// EDITMIDIMAPPER as described above; `window` gets kMapperClosedMessage.
platform::WORD EDITMIDIMAPPER(platform::HWND window);
// The editor EDITMIDIMAPPER has up (tests drive it); nullptr when none.
MapperEditor* OpenMapperEditor();
// Tests: closes an open editor without a message and forgets the launch.
void ResetMapperLaunchForTests();

} // namespace support::ui

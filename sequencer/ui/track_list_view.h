#pragma once
// The track list (control 1016): 64 owner-drawn rows, one a track, each the
// program's row text drawn with its tab stops at 25, 200, 235, 265, 291, 320
// and 345 pixels from the row's left edge, the name cut to the pixel width of
// 20 underscores. The selected row is white on black (on red while
// recording) with a focus rectangle; it is the program's current track. The
// list holds nothing of its own: every paint asks the program for the row.
// GUI thread only.

#include "sequencer/program/program.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QString>
#include <string>
#include <vector>

namespace sequencer::ui {

inline constexpr int kTrackRows = 64;
inline constexpr int kRowTabStops[] = {25, 200, 235, 265, 291, 320, 345};
inline constexpr int kNameColumnUnderscores = 20;

// One piece of a row's text and where it starts, in pixels from the row's
// left edge.
struct RowCell {
    int x = 0;
    QString text;
};

// Splits a row at its tabs and places each piece at the first tab stop right
// of the text before it (past the last stop, one average character further).
// The second piece, the name, is cut to the width of 20 underscores.
std::vector<RowCell> RowCells(const std::string& row, const QFontMetrics& metrics);

class TrackListView final : public QListWidget {
    Q_OBJECT
public:
    TrackListView(SequencerProgram& program, QWidget* parent);

    // Repaints one track's row (0-63), or all of them.
    void redrawRow(int track);
    void redrawAll();
    int rowHeight() const;
    SequencerProgram& program() const { return program_; }

signals:
    // The selection moved to `track` (0-63) by the mouse or the keys.
    void trackSelected(int track);
    // A double click on a row: the event list of the current track.
    void rowDoubleClicked();

private:
    SequencerProgram& program_;
};

} // namespace sequencer::ui

#pragma once
// The event list window (class "SV30NOTE", control 1017 of the main window):
// one line for each event of the current track, drawn from the program's
// EventList. The main window puts it in place of the track list while
// program.eventList().shown() and hides it again after Back.
//
// Lines are drawn in the window's font from 1 pixel off the left edge, line n
// at n x line height (font height + external leading), with tab stops at 130,
// 200, 235, 290 and 342 pixels; the selected lines in white on blue. The
// vertical scroll bar, the mouse (click, drag, double click) and the drag
// timer are handed to the EventList; the window decides nothing itself.
// While the window exists it runs the drag timer itself (the program's
// onTimer leaves the drag to it). The program must outlive the window.
//
// GUI thread only.

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

class QFontMetrics;
class QScrollBar;

namespace sequencer {
class SequencerProgram;
}

namespace sequencer::ui {

class EventListWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 1017;
    // Its place in the main window's client area (left, top, right, bottom).
    static constexpr int kLeft = 207, kTop = 46, kRight = 620, kBottom = 296;
    static constexpr std::array<int, 5> kTabStops = {130, 200, 235, 290, 342};
    static constexpr int kTextLeft = 1;
    static constexpr int kDragTimerMs = 100;
    static const QColor kSelectionBackground; // blue
    static const QColor kSelectionText;       // white

    explicit EventListWindow(SequencerProgram& program, QWidget* parent = nullptr);
    ~EventListWindow() override;

    // Reads the list again: call after a command or message moved the song
    // position, changed the track or the song (the list's ShowAt has run).
    void refresh();

    // The height of one line in pixels.
    int lineHeight() const;
    // The area the lines are drawn in (the window without its scroll bar).
    QRect clientRect() const;
    QScrollBar* scrollBar() const { return bar_; }
    // Whether the drag timer runs (the pointer is above or below the window
    // while the button is down).
    bool dragTimerActive() const { return dragTimer_.isActive(); }
    int dragTimerInterval() const { return dragTimer_.interval(); }
    // One tick of the drag timer: the list scrolls a line toward the pointer
    // and the selection follows. Public so that tests step it.
    void onDragTimer();

    // Where the segments of a tab-separated line start: the first at the left
    // edge, each later one at the first tab stop right of the text before it.
    static std::vector<int> SegmentPositions(const std::string& line, const QFontMetrics& metrics);

signals:
    // The window moved the song position, the selection or changed the song
    // (a click, a drag, a drag tick, an edit): the main window redraws its
    // position text and the current track's row.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The line under a y position of the client area: negative above it,
    // the visible line count or more below it.
    int lineAt(int y) const;
    void updateVisibleLines();
    void updateScrollBar();
    void scrollAction(int action);
    void followDrag();

    SequencerProgram& program_;
    QScrollBar* bar_;
    QTimer dragTimer_;
    bool settingBar_ = false;
};

} // namespace sequencer::ui

#pragma once
// The step-record window (class "R30KEYMESSAGE", caption "Step Recording"):
// a top-level window without a parent or close box over the program's
// StepRecord. It follows the model by itself: it appears when Step Record
// (505) shows the model and goes when OK hides it; chords, the pedal and the
// broadcasts' effects are shown as the model reports them.
//
// Its 24 controls sit where the window's table puts them, in dialog units
// turned into pixels with the font's dialog base units. The 14 controls from
// the step field 811 to Help take Tab, Shift+Tab, Space and Enter through the
// model (consumed: neither the key-up nor the character reaches the control),
// and Ctrl+F1-F5 in the time fields.
//
// A system close request counts as OK, so the main window is never left
// disabled. The program must outlive the window. GUI thread only.

#include <QFont>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace sequencer {
class SequencerProgram;
}

namespace sequencer::ui {

class StepRecordWindow : public QWidget {
    Q_OBJECT
public:
    // The window in dialog units: 155 x 224 at 5,5.
    static constexpr int kLeft = 5, kTop = 5, kWidth = 155, kHeight = 224;

    explicit StepRecordWindow(SequencerProgram& program);
    ~StepRecordWindow() override;

    // Shows the model's step, time, note value and modifier again.
    void refresh();

    // The dialog base units of `font`: the average width of its letters and
    // its height, as dialog templates use them.
    static QSize DialogBaseUnits(const QFont& font);
    // A rectangle in dialog units as pixels of this window.
    QRect toPixels(int x, int y, int width, int height) const;

signals:
    // The window came up (true: the main window takes no input now) or went.
    void shownChanged(bool shown);
    // A chord, a rest or a marker moved the song position or changed the
    // current track: the track's row, the event list and the position text
    // are to be redrawn.
    void songChanged();
    // Help (8): the manual at this context.
    void helpRequested(int context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void follow();
    QWidget* control(int id) const;

    SequencerProgram& program_;
    QSize base_;
};

} // namespace sequencer::ui

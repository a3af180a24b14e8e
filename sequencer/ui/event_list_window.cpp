/*
 * Draws the visible part of the program's event list and passes scroll, key, wheel and mouse input
 * to the EventList, reading back its lines, selection, top ordinal and scroll position to repaint.
 * Bar actions, keys and wheel notches all go through scrollAction, which scrolls the list and then
 * sets the thumb to the list's position, with settingBar_ stopping that programmatic move from
 * coming back as a new action. A drag runs a timer for as long as the list reports an auto-scroll,
 * each tick stepping the list and resyncing the bar. The click, drag, drag-tick and double-click
 * handlers emit changed so the main window can update its own displays.
 */
#include "sequencer/ui/event_list_window.h"

#include "sequencer/program/event_list.h"
#include "sequencer/program/program.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace sequencer::ui {
namespace {

// Lines a wheel notch scrolls, as list views do.
constexpr int kWheelLines = 3;

// Splits at every tab and always returns at least one part: "a\tb\t" gives "a", "b" and "", and an
// empty line gives one empty part, which paintEvent relies on when it reads back().
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) {
            return parts;
        }
        start = tab + 1;
    }
}

} // namespace

const QColor EventListWindow::kSelectionBackground = QColor(0, 0, 255);
const QColor EventListWindow::kSelectionText = QColor(255, 255, 255);

EventListWindow::EventListWindow(SequencerProgram& program, QWidget* parent)
    : QWidget(parent), program_(program), bar_(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(QString::number(kControlId));
    // The class's background brush is white.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(kRight - kLeft, kBottom - kTop);

    // The old scroll bar's thumb had one size whatever the range.
    bar_->setPageStep(1);
    bar_->setSingleStep(1);
    connect(bar_, &QScrollBar::actionTriggered, this, &EventListWindow::scrollAction);
    // After a thumb drag, during which the thumb stayed under the pointer, the bar snaps to the
    // list's position.
    connect(bar_, &QScrollBar::sliderReleased, this, [this] { updateScrollBar(); });

    dragTimer_.setInterval(kDragTimerMs);
    connect(&dragTimer_, &QTimer::timeout, this, &EventListWindow::onDragTimer);
    // This window's timer does the drag scrolling; the program's timer leaves it.
    program_.eventList().setViewDragTimer(true);
    // The visible line count goes to the list before the bar reads the list's range and position.
    updateVisibleLines();
    updateScrollBar();
}

EventListWindow::~EventListWindow() {
    // Hands the drag scrolling back to the program's timer once this window is gone.
    program_.eventList().setViewDragTimer(false);
}

int EventListWindow::lineHeight() const {
    // Font height plus external leading.
    const int height = QFontMetrics(font()).lineSpacing();
    // Never below 1, so updateVisibleLines and lineAt never divide by zero.
    return height > 0 ? height : 1;
}

QRect EventListWindow::clientRect() const {
    return QRect(0, 0, width() - bar_->width(), height());
}

// For "12\tC4" where "12" is 14 pixels wide, the first part starts at 0 and the second at 130. The
// test is stop > x, so text ending exactly at 130 moves on to 200, and text ending past 342 gets
// one space width instead of a stop.
std::vector<int> EventListWindow::SegmentPositions(const std::string& line,
                                                   const QFontMetrics& metrics) {
    std::vector<int> positions;
    int x = 0;
    for (const std::string& segment : Split(line)) {
        if (!positions.empty()) {
            // A tab moves to the first stop right of where the text ended.
            int next = -1;
            for (int stop : kTabStops) {
                if (stop > x) {
                    next = stop;
                    break;
                }
            }
            x = next >= 0 ? next : x + metrics.horizontalAdvance(QLatin1Char(' '));
        }
        positions.push_back(x);
        x += metrics.horizontalAdvance(QString::fromStdString(segment));
    }
    return positions;
}

void EventListWindow::refresh() {
    updateVisibleLines();
    updateScrollBar();
    update();
}

void EventListWindow::updateVisibleLines() {
    // A 250-pixel client with 16-pixel lines gives 15 whole lines; a partial line at the bottom is
    // not counted.
    const int lines = clientRect().height() / lineHeight();
    program_.eventList().setVisibleLines(static_cast<std::uint32_t>(lines > 0 ? lines : 0));
}

void EventListWindow::updateScrollBar() {
    const EventList& list = program_.eventList();
    // setSliderPosition outside an action triggers a SliderMove action; with the flag set,
    // scrollAction ignores it, so syncing the bar never scrolls the list.
    settingBar_ = true;
    bar_->setRange(0, list.scrollRange());
    bar_->setSliderPosition(list.scrollPosition());
    bar_->setValue(list.scrollPosition());
    settingBar_ = false;
}

void EventListWindow::scrollAction(int action) {
    if (settingBar_) {
        return;
    }
    using A = EventList::ScrollAction;
    EventList& list = program_.eventList();
    // The line count is refreshed first so page scrolls use the window's current height.
    updateVisibleLines();
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        list.Scroll(A::LineUp);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        list.Scroll(A::LineDown);
        break;
    case QAbstractSlider::SliderPageStepSub:
        list.Scroll(A::PageUp);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        list.Scroll(A::PageDown);
        break;
    case QAbstractSlider::SliderToMinimum:
        list.Scroll(A::Top);
        break;
    case QAbstractSlider::SliderToMaximum:
        list.Scroll(A::Bottom);
        break;
    case QAbstractSlider::SliderMove:
        list.Scroll(A::Thumb, bar_->sliderPosition());
        break;
    default:
        return;
    }
    // While the thumb is dragged it stays under the pointer; otherwise it
    // shows where the list now stands. The position is taken in before Qt
    // applies the action, so the bar ends where the list says.
    if (!(action == QAbstractSlider::SliderMove && bar_->isSliderDown())) {
        // Setting the thumb outside an action would come back here as a
        // thumb move; the guard keeps the list where it is.
        settingBar_ = true;
        bar_->setSliderPosition(list.scrollPosition());
        settingBar_ = false;
    }
    update();
}

void EventListWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = clientRect();
    painter.fillRect(client, Qt::white);
    painter.setClipRect(client);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int step = lineHeight();

    EventList& list = program_.eventList();
    // lines() holds only the visible lines, the first having ordinal topOrdinal; the selection is
    // inclusive at both ends, so with top 40 the third line (n = 2) is ordinal 42 and is
    // highlighted when first <= 42 <= last.
    const std::vector<std::string> lines = list.lines();
    const OrdinalRange selection = list.selection();
    const std::uint32_t top = list.topOrdinal();
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::uint32_t ordinal = top + static_cast<std::uint32_t>(n);
        const bool selected = ordinal >= selection.first && ordinal <= selection.last;
        const int y = static_cast<int>(n) * step;
        const std::vector<std::string> parts = Split(lines[n]);
        const std::vector<int> at = SegmentPositions(lines[n], metrics);
        if (selected) {
            // The text is drawn opaque: its background runs from the line's
            // start to the end of its trailing spaces.
            const int end =
                at.back() + metrics.horizontalAdvance(QString::fromStdString(parts.back()));
            // The highlight starts at kTextLeft and is as wide as the last segment's end, so the
            // gaps between segments are filled too.
            painter.fillRect(QRect(kTextLeft, y, end, step), kSelectionBackground);
            painter.setPen(kSelectionText);
        } else {
            painter.setPen(Qt::black);
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            painter.drawText(QPoint(kTextLeft + at[i], y + metrics.ascent()),
                             QString::fromStdString(parts[i]));
        }
    }
}

void EventListWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The bar takes the style's scroll bar width at the right edge over the full height; refresh
    // then recounts the lines for the new height.
    bar_->setGeometry(width() - extent, 0, extent, height());
    refresh();
}

void EventListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

int EventListWindow::lineAt(int y) const {
    const int step = lineHeight();
    // Rounds toward minus infinity so any point above the client maps to a negative line: with
    // 16-pixel lines, y = -1 and y = -16 give -1, y = -17 gives -2, and y = 31 gives 1.
    return y >= 0 ? y / step : -((-y + step - 1) / step);
}

void EventListWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Taking the focus lets the arrow and page keys reach keyPressEvent after a click.
    setFocus(Qt::MouseFocusReason);
    updateVisibleLines();
    // Qt keeps sending the moves here while the button is down (the capture).
    program_.eventList().ButtonDown(lineAt(static_cast<int>(event->position().y())));
    update();
    emit changed();
}

void EventListWindow::mouseMoveEvent(QMouseEvent* event) {
    EventList& list = program_.eventList();
    // Moves without the left button, or when the list started no drag, go to QWidget.
    if (!(event->buttons() & Qt::LeftButton) || !list.dragging()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    list.MouseMove(lineAt(static_cast<int>(event->position().y())));
    followDrag();
    update();
    emit changed();
}

void EventListWindow::followDrag() {
    if (program_.eventList().autoScroll() != 0) {
        // A timer that is already running is left alone, so repeated moves do not push back its
        // next tick.
        if (!dragTimer_.isActive()) {
            dragTimer_.start();
        }
    } else {
        dragTimer_.stop();
    }
}

void EventListWindow::onDragTimer() {
    EventList& list = program_.eventList();
    // The tick may end the auto-scroll, so followDrag decides again whether the timer keeps
    // running; the bar then follows the list's new position.
    list.DragTimer();
    followDrag();
    updateScrollBar();
    update();
    emit changed();
}

void EventListWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    program_.eventList().ButtonUp();
    dragTimer_.stop();
}

void EventListWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    updateVisibleLines();
    // The dialog runs modally through the dialog port; the list then shows
    // the song position again.
    program_.eventList().DoubleClick(lineAt(static_cast<int>(event->position().y())));
    // The menu is rebuilt from the program and the whole window redrawn after the dialog has
    // closed.
    program_.RefreshMenu();
    refresh();
    emit changed();
}

void EventListWindow::keyPressEvent(QKeyEvent* event) {
    // The keys move the list as the scroll bar's parts do.
    switch (event->key()) {
    case Qt::Key_Up:
        // Not being a thumb drag, each call also sets the thumb to where the list now stands.
        scrollAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        scrollAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        scrollAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        scrollAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        scrollAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        scrollAction(QAbstractSlider::SliderToMaximum);
        break;
    default:
        // Everything else is the main window's (its accelerators).
        QWidget::keyPressEvent(event);
        return;
    }
}

void EventListWindow::wheelEvent(QWheelEvent* event) {
    // One notch is 120 units of angle delta: 240 away from the user gives 2 notches and 6 line-up
    // steps, while a fine delta such as 60 rounds to 0 and scrolls nothing.
    const int notches = event->angleDelta().y() / 120;
    for (int i = 0; i < std::abs(notches) * kWheelLines; ++i) {
        scrollAction(notches > 0 ? QAbstractSlider::SliderSingleStepSub
                                 : QAbstractSlider::SliderSingleStepAdd);
    }
    event->accept();
}

} // namespace sequencer::ui

// The event list window over a started program: its lines as drawn (format,
// tab stops, font, blue selection), the scroll bar and the keys, the mouse
// selection with the drag timer, and going back to the track list.

#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/ui/event_list_window.h"
#include "sequencer/ui/tests/event_views_rig_test.h"

#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <utility>
#include <vector>

namespace sequencer::ui::test {
namespace {

using sequencer::test::Events;

// Which of the first `lines` line bands of the client area hold pure blue.
std::vector<bool> BlueLines(const QImage& image, const EventListWindow& window, int lines) {
    // One flag per line band; a band counts as blue if any single pixel in it has the selection
    // colour.
    std::vector<bool> blue(static_cast<std::size_t>(lines), false);
    const int step = window.lineHeight();
    for (int n = 0; n < lines; ++n) {
        // Band n covers rows n*step up to (n+1)*step; the height check stops a last band that
        // reaches below the image.
        for (int y = n * step; y < (n + 1) * step && y < image.height(); ++y) {
            // Only the client width is scanned, so the scroll bar at the right is never taken for
            // a selected line.
            for (int x = 0; x < window.clientRect().width(); ++x) {
                if (image.pixelColor(x, y) == EventListWindow::kSelectionBackground) {
                    blue[static_cast<std::size_t>(n)] = true;
                }
            }
        }
    }
    return blue;
}

std::vector<bool> Only(int lines, int first, int last) {
    std::vector<bool> v(static_cast<std::size_t>(lines), false);
    for (int n = first; n <= last; ++n) {
        v[static_cast<std::size_t>(n)] = true;
    }
    return v;
}

class EventListWindowTest : public EventViewsTest {
protected:
    void SetUp() override {
        EventViewsTest::SetUp();
        // Made after the base SetUp because it needs the started program; TearDown destroys it
        // before the base tears the program down.
        window = std::make_unique<EventListWindow>(*program);
    }
    void TearDown() override {
        window.reset();
        EventViewsTest::TearDown();
    }
    // Opens the list of `track` in a window `lines` lines high.
    void Open(int track, int lines) {
        program->SelectTrack(track);
        program->OpenEventList();
        // The height is a whole number of lines, so exactly `lines` lines fit and page steps move
        // by that many.
        window->resize(EventListWindow::kRight - EventListWindow::kLeft,
                       lines * window->lineHeight());
        window->show();
        window->refresh();
    }
    QPoint OnLine(int line) const {
        // x 40 lies inside the text and y is the middle of the line's band, so the point falls on
        // line `line` and not on a border.
        return QPoint(40, line * window->lineHeight() + window->lineHeight() / 2);
    }
    EventList& list() { return program->eventList(); }

    std::unique_ptr<EventListWindow> window;
};

// One drawn line: each text at its pixel from the line's start.
using DrawnLine = std::vector<std::pair<int, const char*>>;

TEST_F(EventListWindowTest, DrawsEachKindsLineAtTheTabStopsWithTheSelectionInBlue) {
    // The empty spare track gets six events at 0, 120, 240, 360, 480 and 600 ticks, which at 120
    // ticks a beat are beats 1-3 of measures 1 and 2.
    PutOneOfEachKind(kSpareTrack);
    Open(kSpareTrack, 8);
    const QFontMetrics metrics(window->font());
    // The texts must fit between the stops for the stops to place them.
    ASSERT_LT(metrics.horizontalAdvance(QStringLiteral("0001 : 001 : 000")), 129);
    ASSERT_LT(metrics.horizontalAdvance(QStringLiteral("Chan After")), 69);

    // The minuet is in 3/4: 360 ticks a measure.
    const std::vector<DrawnLine> expected = {
        {{0, "0001 : 001 : 000"},
         {130, "Note On"},
         {200, " 1"},
         {235, "C 5"},
         {290, "100"},
         {342, "  120            "}},
        {{0, "0001 : 002 : 000"},
         {130, "Control"},
         {200, " 2"},
         {235, "  7"},
         {290, " 90            "}},
        {{0, "0001 : 003 : 000"}, {130, "Patch"}, {200, " 3"}, {235, "  5            "}},
        {{0, "0002 : 001 : 000"}, {130, "Pitch"}, {200, " 4"}, {235, "  0            "}},
        {{0, "0002 : 002 : 000"}, {130, "Chan After"}, {200, " 5"}, {235, " 33            "}},
        {{0, "0002 : 003 : 000"},
         {130, "Key After"},
         {200, " 6"},
         {235, "C#5"},
         {290, " 20            "}},
    };
    // What the window should show: white, the first line (the song position,
    // selected) white on blue from its start to the end of its spaces.
    const int step = window->lineHeight();
    // The expected picture is painted with the window's own font, so the drawn window can be
    // compared with it pixel by pixel.
    QImage wanted(window->size(), QImage::Format_RGB32);
    wanted.fill(Qt::white);
    {
        QPainter painter(&wanted);
        painter.setFont(window->font());
        for (std::size_t n = 0; n < expected.size(); ++n) {
            const int y = static_cast<int>(n) * step;
            const auto& last = expected[n].back();
            if (n == 0) {
                // The blue ends where the last text of the line ends, measured from its stop, so
                // the trailing spaces of that text are blue as well.
                const int end = last.first + metrics.horizontalAdvance(QString(last.second));
                // The fill starts at x 1 and each text at 1 + x, which gives the one-pixel left
                // margin the window draws with.
                painter.fillRect(QRect(1, y, end, step), QColor(0, 0, 255));
                painter.setPen(Qt::white);
            } else {
                painter.setPen(Qt::black);
            }
            for (const auto& [x, text] : expected[n]) {
                // Text is placed by its baseline, which is the line's top plus the font ascent.
                painter.drawText(QPoint(1 + x, y + metrics.ascent()), QString(text));
            }
        }
    }
    const QImage drawn = Grab(window.get());
    const QRect client = window->clientRect();
    ASSERT_EQ(client.width(), window->width() - window->scrollBar()->width());
    int differing = 0;
    // Only the client area is compared, so the scroll bar's look plays no part.
    for (int y = 0; y < client.height(); ++y) {
        for (int x = 0; x < client.width(); ++x) {
            differing += drawn.pixel(x, y) != wanted.pixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(BlueLines(drawn, *window, 8), Only(8, 0, 0));
    // A list with events scrolls over 0-10000, whatever its length; the empty track below gets a
    // range of 0.
    EXPECT_EQ(window->scrollBar()->maximum(), 10000);
    EXPECT_EQ(window->scrollBar()->value(), 0);
    EXPECT_EQ(list().visibleLines(), 8u);
}

TEST_F(EventListWindowTest, AnEmptyTrackDrawsNothingAndHasAnEmptyScrollRange) {
    Open(kSpareTrack, 8);
    const QImage drawn = Grab(window.get());
    for (int y = 0; y < window->height(); ++y) {
        for (int x = 0; x < window->clientRect().width(); ++x) {
            // An ASSERT, so the first non-white pixel ends the test instead of reporting every
            // pixel.
            ASSERT_EQ(drawn.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
        }
    }
    EXPECT_EQ(window->scrollBar()->maximum(), 0);
}

TEST_F(EventListWindowTest, TheScrollBarAndTheKeysMoveTheFirstLine) {
    const int track = BusiestTrack();
    const std::uint32_t count = song().tracks[static_cast<std::size_t>(track)].eventCount();
    // More than 25 events keep the steps apart: with a last ordinal of at least 25, "bottom" and
    // "page_up" (last - 10) cannot coincide with the earlier tops 1, 11 and 10.
    ASSERT_GT(count, 25u);
    Open(track, 10);
    QScrollBar* bar = window->scrollBar();
    struct Step {
        const char* name;
        std::function<void()> act;
        std::uint32_t top;
    };
    const auto action = [bar](QAbstractSlider::SliderAction a) {
        return [bar, a] { bar->triggerAction(a); };
    };
    const auto key = [this](Qt::Key k) { return [this, k] { QTest::keyClick(window.get(), k); }; };
    const std::uint32_t last = count - 1;
    // The steps run in order and each expected top follows from the previous one: a page is the
    // window's 10 lines, so 1 + 10 gives 11, 11 - 1 gives 10, and PageUp from 11 gives 1.
    const Step steps[] = {
        {"line_down", action(QAbstractSlider::SliderSingleStepAdd), 1},
        {"page_down", action(QAbstractSlider::SliderPageStepAdd), 11},
        {"line_up", action(QAbstractSlider::SliderSingleStepSub), 10},
        {"bottom", action(QAbstractSlider::SliderToMaximum), last},
        {"page_up", action(QAbstractSlider::SliderPageStepSub), last - 10},
        {"top", action(QAbstractSlider::SliderToMinimum), 0},
        {"thumb_half_way", [bar] { bar->setSliderPosition(5000); }, 5000 * last / 10000},
        {"key_home", key(Qt::Key_Home), 0},
        {"key_up_at_the_top", key(Qt::Key_Up), 0},
        {"key_down", key(Qt::Key_Down), 1},
        {"key_page_down", key(Qt::Key_PageDown), 11},
        {"key_page_up", key(Qt::Key_PageUp), 1},
        {"key_end", key(Qt::Key_End), last},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(list().topOrdinal(), s.top);
        // After every step the bar and the list agree on the scroll position, whichever one was
        // moved.
        EXPECT_EQ(bar->value(), list().scrollPosition());
        // The selection (the first event) is drawn only while it is in view.
        EXPECT_EQ(BlueLines(Grab(window.get()), *window, 10)[0], s.top == 0);
    }
    // The final End step leaves the bar at its maximum.
    EXPECT_EQ(bar->value(), 10000);
}

TEST_F(EventListWindowTest, ClickAndDragSelectTheEditRangeInBlueAndMoveThePosition) {
    const int track = BusiestTrack();
    Open(track, 10);
    const auto events = Events(song(), track);
    QSignalSpy changed(window.get(), &EventListWindow::changed);

    SendMouse(window.get(), QEvent::MouseButtonPress, OnLine(3), true);
    EXPECT_EQ(list().selection().first, 3u);
    EXPECT_EQ(list().selection().last, 3u);
    EXPECT_EQ(song().songPosition, events[3].time);
    EXPECT_EQ(BlueLines(Grab(window.get()), *window, 10), Only(10, 3, 3));
    // A single press emits changed exactly once.
    EXPECT_EQ(changed.count(), 1);

    SendMouse(window.get(), QEvent::MouseMove, OnLine(6), true);
    EXPECT_EQ(BlueLines(Grab(window.get()), *window, 10), Only(10, 3, 6));
    EXPECT_EQ(song().songPosition, events[6].time);
    SendMouse(window.get(), QEvent::MouseMove, OnLine(1), true);
    EXPECT_EQ(BlueLines(Grab(window.get()), *window, 10), Only(10, 1, 3));
    // Inside the window the drag needs no timer.
    EXPECT_FALSE(window->dragTimerActive());
    SendMouse(window.get(), QEvent::MouseButtonRelease, OnLine(1), false);
    EXPECT_EQ(list().selection().first, 1u);
    EXPECT_EQ(list().selection().last, 3u);
    // A move without the button selects nothing.
    SendMouse(window.get(), QEvent::MouseMove, OnLine(8), false);
    // Without the button held the move is not a drag, so the range stays 1-3.
    EXPECT_EQ(list().selection().last, 3u);
}

TEST_F(EventListWindowTest, DraggingBelowTheWindowScrollsALineEachTimerTick) {
    const int track = BusiestTrack();
    Open(track, 10);
    const auto events = Events(song(), track);
    SendMouse(window.get(), QEvent::MouseButtonPress, OnLine(3), true);
    // Seven pixels below the bottom edge starts the drag timer, which ticks every 100 ms.
    SendMouse(window.get(), QEvent::MouseMove, QPoint(40, window->height() + 7), true);
    ASSERT_TRUE(window->dragTimerActive());
    EXPECT_EQ(window->dragTimerInterval(), 100);

    window->onDragTimer();
    window->onDragTimer();
    EXPECT_EQ(list().topOrdinal(), 2u);
    EXPECT_EQ(list().selection().first, 3u);
    EXPECT_EQ(list().selection().last, 11u);
    EXPECT_EQ(song().songPosition, events[11].time);
    EXPECT_EQ(window->scrollBar()->value(), list().scrollPosition());
    EXPECT_EQ(BlueLines(Grab(window.get()), *window, 10), Only(10, 1, 9));
    // The program's own timer leaves the drag to the window's.
    program->onTimer();
    EXPECT_EQ(list().topOrdinal(), 2u);

    // Back inside, the timer stops; above the window it runs upwards.
    SendMouse(window.get(), QEvent::MouseMove, OnLine(5), true);
    EXPECT_FALSE(window->dragTimerActive());
    // Three pixels above the top edge starts the timer again, this time scrolling up.
    SendMouse(window.get(), QEvent::MouseMove, QPoint(40, -3), true);
    ASSERT_TRUE(window->dragTimerActive());
    window->onDragTimer();
    // One upward tick moves the top from 2 to 1, and the selection now runs from that top event to
    // the fixed event 3.
    EXPECT_EQ(list().topOrdinal(), 1u);
    EXPECT_EQ(list().selection().first, 1u);
    EXPECT_EQ(list().selection().last, 3u);

    SendMouse(window.get(), QEvent::MouseButtonRelease, QPoint(40, -3), false);
    EXPECT_FALSE(window->dragTimerActive());
    // After the release a stray tick must not scroll, so the top stays at 1.
    window->onDragTimer();
    EXPECT_EQ(list().topOrdinal(), 1u);
}

TEST_F(EventListWindowTest, WhilePaintingIsHeldTheWindowShowsTheLinesItHad) {
    PutOneOfEachKind(kSpareTrack);
    Open(kSpareTrack, 8);
    const QImage before = Grab(window.get());
    // A quantize works on the track in steps; the window must not read the
    // half-done track in between.
    list().setPaintingHeld(true);
    ASSERT_TRUE(InsertEvent(song(), kSpareTrack, EventRecord{0, 5, kControlKind, 9, 1, 1}));
    song().store().ReleasePage();
    // While painting is held the grab matches the picture taken before the insert.
    EXPECT_EQ(Grab(window.get()), before);
    list().setPaintingHeld(false);
    // Releasing the hold repaints, and the list now has the six events plus the one inserted.
    EXPECT_NE(Grab(window.get()), before);
    EXPECT_EQ(list().lines().size(), 7u);
}

TEST_F(EventListWindowTest, BackLeavesTheListAndReopeningShowsTheNewTrack) {
    PutOneOfEachKind(kSpareTrack);
    Open(BusiestTrack(), 10);
    // Back hides the list and greys Insert Event on the menu.
    program->Command(cmd::kBackButton);
    EXPECT_FALSE(list().shown());
    EXPECT_TRUE(program->menu().grayed(cmd::kInsertEvent));
    // The test hides the window itself, since Back acts on the program's list and not on this
    // window.
    window->hide();

    program->SelectTrack(kSpareTrack);
    program->OpenEventList();
    window->show();
    window->refresh();
    // Track index 10 is shown as Track #11, one higher.
    EXPECT_EQ(list().header(), " Track #11  Time    Event Type  Chan  Pitch  Volume  Duration");
    EXPECT_EQ(list().lines().size(), 6u);
    // Reopening selects the first line again, even though Back left the busiest track's list.
    EXPECT_EQ(BlueLines(Grab(window.get()), *window, 10), Only(10, 0, 0));
    EXPECT_FALSE(program->menu().grayed(cmd::kInsertEvent));
}

} // namespace
} // namespace sequencer::ui::test

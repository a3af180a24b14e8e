/*
 * Implements the main window's Fast Forward button, the accelerator key names and the
 * posted-message pump. A left press sets held and inside, shows the pressed picture and starts the
 * 100 ms timer; each timeout calls repeat(), which emits step() only while the pointer is still on
 * the button, and a release stops the timer and emits released(). The pump works across threads:
 * the platform's post wakeup, run on the posting thread, queues one pump() onto this object's
 * thread, and an atomic flag keeps extra posts from queuing more calls until that pump runs.
 */
#include "sequencer/ui/main_window_controls.h"

#include "platform/messages.h"
#include "sequencer/ui/transport_artwork.h"

#include <QMouseEvent>
#include <QPainter>

namespace sequencer::ui {

// ---- Fast Forward -------------------------------------------------------------------

FastForwardButton::FastForwardButton(QWidget* parent)
    : QWidget(parent), up_(TransportButtonPicture(504, false)),
      down_(TransportButtonPicture(504, true)) {
    // The object name is the control id, which is how the main window finds a control by id.
    setObjectName(QStringLiteral("504"));
    setFixedSize(kTransportButtonSize);
    timer_.setInterval(kRepeatMs);
    connect(&timer_, &QTimer::timeout, this, &FastForwardButton::repeat);
}

QSize FastForwardButton::sizeHint() const {
    return kTransportButtonSize;
}

void FastForwardButton::repeat() {
    // The timer keeps running while the pointer is outside; ticks are only skipped, so coming back
    // resumes stepping without restarting the timer.
    if (held_ && inside_) {
        emit step();
    }
}

void FastForwardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, held_ && inside_ ? down_ : up_);
}

void FastForwardButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        return;
    }
    // Qt keeps the mouse with a widget while a button is held on it.
    held_ = true;
    inside_ = true;
    timer_.start();
    update();
}

void FastForwardButton::mouseMoveEvent(QMouseEvent* event) {
    if (!held_) {
        return;
    }
    // The event position is in the widget's own coordinates, matching rect().
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != inside_) {
        inside_ = inside;
        update();
    }
}

void FastForwardButton::mouseReleaseEvent(QMouseEvent* event) {
    // A release of another button, or one with no press on this widget, is ignored, so released()
    // follows only a real held press.
    if (event->button() != Qt::LeftButton || !held_) {
        return;
    }
    held_ = false;
    inside_ = false;
    timer_.stop();
    update();
    emit released();
}

// ---- Keys ---------------------------------------------------------------------------

std::string AcceleratorKeyName(int qtKey) {
    // Relies on Key_A to Key_Z being consecutive codes: Key_C gives 'A' + 2, "C"; likewise Key_F3
    // gives "F3".
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return std::string(1, static_cast<char>('A' + (qtKey - Qt::Key_A)));
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        return "F" + std::to_string(qtKey - Qt::Key_F1 + 1);
    }
    switch (qtKey) {
    case Qt::Key_Escape:
        return "Esc";
    case Qt::Key_Space:
        return "Space";
    case Qt::Key_Insert:
        return "Ins";
    case Qt::Key_Delete:
        return "Del";
    default:
        return {};
    }
}

// ---- Posted messages ----------------------------------------------------------------

MessagePump::MessagePump(QObject* parent) : QObject(parent) {
    // Called on the posting thread: it only schedules, at most one delivery
    // at a time, and never waits for the GUI thread.
    platform::SetPostWakeup([this] {
        // exchange returns the old value, so only the first post since the last pump queues a
        // call; later posts see true and add nothing.
        if (!scheduled_.exchange(true)) {
            QMetaObject::invokeMethod(
                this, [this] { pump(); }, Qt::QueuedConnection);
        }
    });
}

MessagePump::~MessagePump() {
    // Once this returns no poster is inside the hook any more.
    platform::SetPostWakeup({});
}

int MessagePump::pump() {
    // Cleared before delivering, so a post that arrives during PumpMessages queues a fresh pump
    // instead of waiting for the next post.
    scheduled_.store(false);
    const int delivered = platform::PumpMessages();
    if (delivered > 0) {
        emit this->delivered();
    }
    return delivered;
}

} // namespace sequencer::ui

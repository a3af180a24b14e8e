#pragma once
// Pieces of the main window that are more than a kit control: the Fast
// Forward button (class "SV3FFBUTTON", control 504) that repeats while held,
// the keys of the accelerator table by their Qt codes, and the pump that
// delivers the platform's posted window messages from the Qt event loop.
// GUI thread only, except where a call says otherwise.

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <string>

namespace sequencer::ui {

// Pressed, the button shows its pressed picture and repeats every 100 ms:
// each repeat steps one beat forward while the pointer is inside. Leaving
// shows the up picture and pauses, coming back resumes; releasing stops and
// restores the up picture.
class FastForwardButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRepeatMs = 100;

    explicit FastForwardButton(QWidget* parent);

    bool held() const { return held_; }
    bool pointerInside() const { return inside_; }
    // One repeat of the 100 ms timer (tests call it instead of waiting).
    void repeat();
    QSize sizeHint() const override;

signals:
    // One beat forward: command 504.
    void step();
    // The button was let go: the event list is told the new position.
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap up_;
    QPixmap down_;
    QTimer timer_;
    bool held_ = false;
    bool inside_ = false;
};

// The accelerator table's name of a key ("P", "Esc", "Space", "Ins", "Del",
// "F1".."F5"); empty for keys the table never names.
std::string AcceleratorKeyName(int qtKey);

// Delivers the platform's posted messages (the driver's broadcasts and its
// external stop) on the GUI thread. Made, it hooks the platform's post
// wakeup so that each post schedules one delivery from the Qt event loop;
// destroyed, it unhooks it. One at a time.
class MessagePump final : public QObject {
    Q_OBJECT
public:
    explicit MessagePump(QObject* parent = nullptr);
    ~MessagePump() override;
    // Delivers what is queued now; the number delivered.
    int pump();

signals:
    // Messages were delivered: the windows show what they changed.
    void delivered();

private:
    std::atomic<bool> scheduled_{false};
};

} // namespace sequencer::ui

#pragma once
// The progress meter (template 3): a title line (301), the percentage (302) and
// a bar (303) filled black over the part done; its Cancel button (2) is hidden
// and disabled. While it is up it holds the mouse and shows the hourglass.
// The owner does its work once the box has started and reports with
// setProgress(); finish() ends the box. GUI thread only.

#include "support/ui/k3_controls.h"

#include <cstdint>
#include <functional>

namespace support::ui {

// The bar area: a white box with a black fill from the left.
class MeterBar : public QWidget {
    Q_OBJECT
public:
    explicit MeterBar(QWidget* parent);
    void setFill(std::uint32_t done, std::uint32_t total);
    // Pixels filled at the bar's current width.
    int filledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint32_t done_ = 0;
    std::uint32_t total_ = 0;
};

class MeterBox : public K3Dialog {
    Q_OBJECT
public:
    MeterBox(QWidget* owner, const QString& title);

    // 0x418: done of total units are done.
    void setProgress(std::uint32_t done, std::uint32_t total);
    // 0x419 to the box: it says so to the owner (ended()), lets the mouse go
    // and ends. Safe to call before the box is shown: it then ends at once.
    void finish();
    QString percentText() const;
    MeterBar* bar() const { return bar_; }
    // Escape does nothing: only the owner ends the box.
    void reject() override;

signals:
    // 0x41A: the box is up; the owner starts its work.
    void started();
    // 0x419 back to the owner.
    void ended();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void release();

    K3Static* percent_;
    MeterBar* bar_;
    bool finished_ = false;
    bool holding_ = false;
};

// METERBOX: runs the box modally over `owner` with `title`; `start` is called
// with the box once it is up (the owner's 0x41A) and must lead to finish().
void RunMeterBox(QWidget* owner, const QString& title, const std::function<void(MeterBox&)>& start);

} // namespace support::ui

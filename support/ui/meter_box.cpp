#include "support/ui/meter_box.h"

#include "support/ui/small_dialog_rules.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace support::ui {

MeterBar::MeterBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kMeterBarId));
    setMinimumSize(200, 18);
}

void MeterBar::setFill(std::uint32_t done, std::uint32_t total) {
    done_ = done;
    total_ = total;
    update();
}

int MeterBar::filledWidth() const {
    return MeterFillWidth(done_, total_, width());
}

void MeterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, filledWidth(), height()), Qt::black);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

MeterBox::MeterBox(QWidget* owner, const QString& title)
    : K3Dialog(owner, kMeterTemplate),
      percent_(new K3Static(kMeterPercentId, QString::fromStdString(MeterPercentText(0, 0)), this)),
      bar_(new MeterBar(this)) {
    setWindowTitle(title);
    auto* titleLine = new K3Static(kMeterTitleId, title, this);
    titleLine->setAlignment(Qt::AlignCenter);
    percent_->setAlignment(Qt::AlignCenter);
    K3Button* cancel = addButton(2, QStringLiteral("&Cancel"), false);
    cancel->hide();
    cancel->setEnabled(false);
    connect(this, &K3Dialog::buttonPressed, this, [this](int id) {
        if (id == 2) {
            finish();
        }
    });
    auto* column = new QVBoxLayout(this);
    column->addWidget(titleLine);
    column->addWidget(percent_);
    column->addWidget(bar_);
    column->addWidget(cancel, 0, Qt::AlignHCenter);
}

void MeterBox::setProgress(std::uint32_t done, std::uint32_t total) {
    percent_->setText(QString::fromStdString(MeterPercentText(done, total)));
    bar_->setFill(done, total);
}

QString MeterBox::percentText() const {
    return percent_->text();
}

void MeterBox::showEvent(QShowEvent* event) {
    K3Dialog::showEvent(event);
    if (finished_) {
        // Ended before it came up: go as soon as the box's loop runs.
        QTimer::singleShot(0, this, [this] { done(2); });
        return;
    }
    grabMouse();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    holding_ = true;
    // The owner starts once the box's own loop runs, as after WM_INITDIALOG.
    QTimer::singleShot(0, this, [this] {
        if (!finished_) {
            emit started();
        }
    });
}

void MeterBox::closeEvent(QCloseEvent* event) {
    // The box ends only when the owner says so.
    if (!finished_) {
        event->ignore();
        return;
    }
    K3Dialog::closeEvent(event);
}

void MeterBox::reject() {
    if (finished_) {
        K3Dialog::reject();
    }
}

void MeterBox::release() {
    if (holding_) {
        releaseMouse();
        QApplication::restoreOverrideCursor();
        holding_ = false;
    }
}

void MeterBox::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    emit ended();
    release();
    if (isVisible()) {
        done(2);
    }
}

void RunMeterBox(QWidget* owner, const QString& title,
                 const std::function<void(MeterBox&)>& start) {
    QPointer<MeterBox> box = new MeterBox(owner, title);
    QObject::connect(box, &MeterBox::started, box, [&start, &box] {
        if (start) {
            start(*box);
        }
    });
    box->exec();
    if (!box.isNull()) {
        box->finish();
        delete box.data();
    }
}

} // namespace support::ui

#include "support/ui/fader_box.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace support::ui {
namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

FaderBox::FaderBox(QWidget* owner, const FaderKind& kind, int initial,
                   std::function<void(int)> moved)
    : K3Dialog(owner, kFaderTemplate), model_(kind, initial), moved_(std::move(moved)),
      bar_(new QScrollBar(Qt::Horizontal, this)),
      value_(new K3Static(kFaderValueId, text(model_.text()), this)) {
    setWindowTitle(text(kind.caption));
    bar_->setObjectName(QString::number(kFaderScrollId));
    bar_->setRange(kind.minimum, kind.maximum);
    bar_->setSingleStep(1);
    bar_->setPageStep(kFaderPageStep);
    bar_->setValue(model_.value());
    bar_->setMinimumWidth(220);
    auto* format = new K3Static(kFaderFormatId, QString::number(kind.formatId), this);
    format->hide();
    value_->setAlignment(Qt::AlignCenter);

    // The bar holds its position within the range; the model decides the value
    // and whether it changed, and the bar follows the model.
    connect(bar_, &QScrollBar::valueChanged, this, [this](int position) { moveTo(position); });

    auto* buttons = new QHBoxLayout;
    K3Button* ok = addButton(1, QStringLiteral("&Ok"), false);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(addButton(2, QStringLiteral("&Cancel"), false));
    buttons->addWidget(addButton(kHelpButtonId, QStringLiteral("&Help"), false));
    connect(this, &K3Dialog::buttonPressed, this, [this](int id) {
        if (id == 1) {
            endValue_ = model_.value();
            done(1);
        } else if (id == 2) {
            reject();
        }
    });
    auto* column = new QVBoxLayout(this);
    column->addWidget(value_);
    column->addWidget(bar_);
    column->addLayout(buttons);
}

void FaderBox::moveTo(int position) {
    if (model_.Set(position)) {
        value_->setText(text(model_.text()));
        if (model_.kind().message != 0 && moved_) {
            moved_(model_.value());
        }
    }
    if (bar_->value() != model_.value()) {
        bar_->setValue(model_.value());
    }
}

int RunFader(QWidget* owner, int formatId, int initial, const std::function<void(int)>& moved,
             const std::function<void()>& help) {
    const FaderKind* kind = FindFaderKind(formatId);
    if (kind == nullptr) {
        return initial;
    }
    QPointer<FaderBox> box = new FaderBox(owner, *kind, initial, moved);
    if (help) {
        QObject::connect(box, &K3Dialog::helpRequested, box, help);
    }
    box->exec();
    // The owner may have gone while the box was up, taking the box with it.
    const int end = box.isNull() ? kFaderCancelled : box->endValue();
    delete box.data();
    return FaderResult(end, initial);
}

} // namespace support::ui

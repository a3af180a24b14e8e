/*
 * Implements the kit's controls as Qt widgets that carry their integer control id as a decimal
 * object name, which ControlId reads back. K3Dialog reports each added button's press through
 * buttonPressed and, when asked to, ends with that id, except for Help. K3Spin turns arrow clicks
 * and Up/Down keys into stepped signals. Pictures given with K3SETCTLBITMAP are kept in a widget
 * property, which K3Canvas paints from and K3GETBITMAPSIZE reads. A file-level counter pairs
 * K3REGISTERDEFAULTS with K3RELEASEDEFAULTS.
 */
#include "support/ui/k3_controls.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace support::ui {
namespace {

// Where a control keeps what its parent gave it.
constexpr const char* kPictureProperty = "k3Picture";

// Count of registrations not yet released; it never drops below zero.
int g_defaultsUses = 0;

void name(QWidget* control, int id) {
    control->setObjectName(QString::number(id));
}

QPixmap pictureOf(const QWidget* control) {
    // A control never given a picture has no such property, which converts to a null pixmap.
    return control->property(kPictureProperty).value<QPixmap>();
}

} // namespace

int ControlId(const QWidget* control) {
    bool ok = false;
    const int id = control->objectName().toInt(&ok);
    // Widgets with no name or a non-numeric one, such as the spin's "up" and "down" arrows, give
    // -1.
    return ok ? id : -1;
}

K3Dialog::K3Dialog(QWidget* owner, int id) : QDialog(owner) {
    name(this, id);
}

K3Button* K3Dialog::addButton(int id, const QString& label, bool ends) {
    auto* button = new K3Button(id, label, this);
    connect(button, &QPushButton::clicked, this, [this, button, ends] {
        // Read the id when pressed: a view may renumber a button after making it.
        const int pressed = ControlId(button);
        emit buttonPressed(pressed);
        // Help emits both signals and never calls done, so the dialog stays up even when ends is
        // true; done(pressed) makes exec() return the id.
        if (pressed == kHelpButtonId) {
            emit helpRequested();
        } else if (ends) {
            done(pressed);
        }
    });
    return button;
}

void K3Dialog::reject() {
    done(2);
}

void K3Dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centre();
}

void K3Dialog::centre() {
    QRect area;
    // The owner counts only while visible, and its top-level window's frame is used. Without one,
    // the screen's available area is used; without a screen, the dialog stays where it is.
    if (const QWidget* owner = parentWidget(); owner != nullptr && owner->isVisible()) {
        area = owner->window()->frameGeometry();
    } else if (const QScreen* screen = this->screen(); screen != nullptr) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    QRect box = frameGeometry();
    box.moveCenter(area.center());
    move(box.topLeft());
}

K3Canvas::K3Canvas(int id, QWidget* parent) : QWidget(parent) {
    name(this, id);
}

void K3Canvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background brush is filled first, so a brush set with K3SETCTLBRUSH shows around the
    // picture.
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    const QPixmap picture = pictureOf(this);
    if (!picture.isNull()) {
        // The device-independent size keeps a high-density pixmap from being drawn at its pixel
        // size.
        QRect where(QPoint(0, 0), picture.deviceIndependentSize().toSize());
        where.moveCenter(rect().center());
        painter.drawPixmap(where, picture);
    }
}

K3Static::K3Static(int id, const QString& text, QWidget* parent) : QLabel(text, parent) {
    name(this, id);
}

K3Button::K3Button(int id, const QString& label, QWidget* parent) : QPushButton(label, parent) {
    name(this, id);
}

K3CheckBox::K3CheckBox(int id, const QString& label, QWidget* parent) : QCheckBox(label, parent) {
    name(this, id);
}

K3RadioButton::K3RadioButton(int id, const QString& label, QWidget* parent)
    : QRadioButton(label, parent) {
    name(this, id);
}

K3Spin::K3Spin(int id, QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    name(this, id);
    // StrongFocus lets the spin take the Up and Down keys; the arrows take NoFocus, so clicking
    // them leaves focus on the spin.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const struct {
        QToolButton* arrow;
        Qt::ArrowType type;
        const char* objectName;
        int direction;
    } arrows[] = {{up_, Qt::UpArrow, "up", kSpinUp}, {down_, Qt::DownArrow, "down", kSpinDown}};
    for (const auto& a : arrows) {
        a.arrow->setArrowType(a.type);
        a.arrow->setObjectName(QString::fromLatin1(a.objectName));
        a.arrow->setAutoRepeat(true); // held down, it keeps stepping
        a.arrow->setFocusPolicy(Qt::NoFocus);
        column->addWidget(a.arrow);
        connect(a.arrow, &QToolButton::clicked, this,
                [this, direction = a.direction] { emit stepped(direction); });
    }
}

void K3Spin::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        emit stepped(kSpinUp);
        break;
    case Qt::Key_Down:
        emit stepped(kSpinDown);
        break;
    default:
        // Other keys go to the base class, which passes them on to the parent.
        QWidget::keyPressEvent(event);
    }
}

bool K3REGISTERDEFAULTS() {
    ++g_defaultsUses;
    return true;
}

bool K3RELEASEDEFAULTS() {
    // A release without a registration reports false and leaves the count at zero.
    if (g_defaultsUses == 0) {
        return false;
    }
    --g_defaultsUses;
    return true;
}

bool K3SETCTLBITMAP(QWidget* control, const QPixmap& picture) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.deviceIndependentSize().toSize());
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setPixmap(picture);
    } else if (qobject_cast<K3Canvas*>(control) != nullptr) {
        control->update();
    } else {
        return false;
    }
    // The property is stored only for supported widgets, so K3GETBITMAPSIZE stays empty for the
    // others.
    control->setProperty(kPictureProperty, picture);
    return true;
}

void K3SETCTLBRUSH(QWidget* control, const QBrush& brush) {
    QPalette palette = control->palette();
    palette.setBrush(control->backgroundRole(), brush);
    control->setPalette(palette);
    // Without auto-fill, most widgets would not paint their background role and the brush would
    // not show.
    control->setAutoFillBackground(true);
    control->update();
}

QSize K3GETBITMAPSIZE(const QWidget* control) {
    const QPixmap picture = pictureOf(control);
    return picture.isNull() ? QSize() : picture.deviceIndependentSize().toSize();
}

} // namespace support::ui

#pragma once
// The custom-control kit every dialog and the player's window are drawn with,
// as Qt widgets: a dialog that centres itself and keeps its Help button from
// closing it, a painted canvas, a static line or picture, push, check and radio
// buttons, and a spin of two arrows. Each control is made with its integer
// control id, which becomes its object name (QString::number(id)), so views and
// tests find controls by the ids of their dialog templates.
//
// The old kit asked a control's parent for a bitmap, icon or brush before each
// paint; here the parent sets them once with K3SETCTLBITMAP / K3SETCTLBRUSH and
// the control keeps them. GUI thread only, like every widget.

#include <QBrush>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSize>
#include <QString>
#include <QWidget>

class QToolButton;

namespace support::ui {

// The Help button's id: it asks for the manual and never ends a dialog.
inline constexpr int kHelpButtonId = 8;
// The old kit's spin step notification; its lParam is the direction below.
inline constexpr int K3_SPIN_STEP = 0x427;
inline constexpr int kSpinUp = 0;
inline constexpr int kSpinDown = 1;

// The control id a control was made with (its object name as a number); -1 when
// the widget has no numeric object name.
int ControlId(const QWidget* control);

// A dialog of the kit. Shown, it centres itself over its owner's window, or over
// the screen when it has none. Escape and the close box end it with 2 (Cancel).
class K3Dialog : public QDialog {
    Q_OBJECT
public:
    explicit K3Dialog(QWidget* owner = nullptr, int id = 0);

    // Makes a push button child with control `id`. Pressing it emits
    // buttonPressed(id); Help (8) also emits helpRequested() and leaves the
    // dialog up; any other id ends the dialog with that id when `ends` is true.
    class K3Button* addButton(int id, const QString& label, bool ends = true);

    void reject() override; // done(2)

signals:
    void buttonPressed(int id);
    void helpRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void centre();
};

// A plain area filled with its brush and showing its picture centred.
class K3Canvas : public QWidget {
    Q_OBJECT
public:
    K3Canvas(int id, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A line of text or a picture.
class K3Static : public QLabel {
    Q_OBJECT
public:
    K3Static(int id, const QString& text, QWidget* parent);
};

class K3Button : public QPushButton {
    Q_OBJECT
public:
    K3Button(int id, const QString& label, QWidget* parent);
};

class K3CheckBox : public QCheckBox {
    Q_OBJECT
public:
    K3CheckBox(int id, const QString& label, QWidget* parent);
};

class K3RadioButton : public QRadioButton {
    Q_OBJECT
public:
    K3RadioButton(int id, const QString& label, QWidget* parent);
};

// Two arrow buttons, up over down. Each click, and each Up or Down key while the
// spin has focus, emits one stepped(0 up / 1 down); the view changes the value.
class K3Spin : public QWidget {
    Q_OBJECT
public:
    K3Spin(int id, QWidget* parent);
    QToolButton* upArrow() const { return up_; }
    QToolButton* downArrow() const { return down_; }

signals:
    void stepped(int direction);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* up_;
    QToolButton* down_;
};

// Program start and end: the Qt widgets need no class registration, so these
// only count the uses; K3RELEASEDEFAULTS returns false without a matching
// K3REGISTERDEFAULTS.
bool K3REGISTERDEFAULTS();
bool K3RELEASEDEFAULTS();

// Gives a control its picture: a button shows it as its icon, a static as its
// pixmap, a canvas centred over its brush. Returns false for a widget of
// another kind.
bool K3SETCTLBITMAP(QWidget* control, const QPixmap& picture);
// Gives a control its background brush.
void K3SETCTLBRUSH(QWidget* control, const QBrush& brush);
// The size of the picture set with K3SETCTLBITMAP (empty when there is none).
QSize K3GETBITMAPSIZE(const QWidget* control);

} // namespace support::ui

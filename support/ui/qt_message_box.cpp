/*
 * Shows the suite's message boxes and About box as modal kit dialogs over the Qt widget that
 * stands for a program window. RegisterOwnerWidget fills a process-wide map from window handles to
 * guarded widget pointers. OwnerWidget searches that map, walking up the handle's parents. Icons
 * are painted in code into 32-pixel pixmaps, and runModal runs each box, deletes it, and answers
 * Cancel if the box was lost along with its owner.
 */
#include "support/ui/qt_message_box.h"

#include "platform/messages.h"
#include "support/string_table.h"
#include "support/ui/k3_controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <map>

namespace support::ui {
namespace {

constexpr int kIconSize = 32;
constexpr int kMessageTemplate = 5;
constexpr int kAboutTemplate = 4;

// This is a function-local static, made on first use. Its QPointer values turn null when their
// widget dies, but the entry stays until it is erased.
std::map<HWND, QPointer<QWidget>>& owners() {
    static std::map<HWND, QPointer<QWidget>> map;
    return map;
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPixmap blankIcon() {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A white sign (a letter or a bar) centred on a filled shape.
void drawSign(QPainter& painter, const QString& sign, const QColor& colour, QRectF area) {
    // The sign is drawn with the pen, so `colour` is the sign's colour and the shape's brush is
    // left as it was.
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(area, Qt::AlignCenter, sign);
}

// Runs a modal box and gives back its result; the box goes with it. The owner
// could close while the box is up and take the box with it: then it is Cancel.
int runModal(K3Dialog* box, bool overOwner) {
    // The box is guarded because exec() runs a nested event loop, in which the owner, and the box
    // as its child, can be destroyed.
    QPointer<K3Dialog> guard(box);
    // With an owner, only that window is blocked; without one, the whole application is.
    box->setWindowModality(overOwner ? Qt::WindowModal : Qt::ApplicationModal);
    const int result = box->exec();
    if (guard.isNull()) {
        return IDCANCEL;
    }
    delete guard.data();
    return result;
}

} // namespace

void RegisterOwnerWidget(HWND window, QWidget* widget) {
    // Passing nullptr forgets the handle; any other widget replaces an earlier registration for
    // the same handle.
    if (widget == nullptr) {
        owners().erase(window);
    } else {
        owners()[window] = widget;
    }
}

QWidget* OwnerWidget(HWND window) {
    // The walk climbs from the window through its parents and stops at handle 0 or at a handle
    // that is no longer a window. The first registration whose widget is still alive wins, so a
    // dead registration yields to a parent's.
    for (HWND w = window; w != 0 && platform::IsWindow(w); w = platform::GetParent(w)) {
        const auto found = owners().find(w);
        if (found != owners().end() && !found->second.isNull()) {
            return found->second.data();
        }
    }
    return nullptr;
}

QPixmap DrawBoxIcon(BoxIcon icon) {
    if (icon == BoxIcon::None) {
        return {};
    }
    QPixmap pixmap = blankIcon();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The icon area is a 30-pixel square inset by one pixel, so the 1-pixel outline is not
    // clipped.
    const QRectF area(1, 1, kIconSize - 2, kIconSize - 2);
    painter.setPen(QPen(Qt::black, 1));
    switch (icon) {
    case BoxIcon::Stop: {
        // An octagon: the corners cut at 30% of the side.
        const qreal c = area.width() * 0.3;
        // With the 30-pixel area, c is 9, so each side keeps a 12-pixel straight run between its
        // cut corners.
        const QPolygonF octagon{
            {area.left() + c, area.top()},     {area.right() - c, area.top()},
            {area.right(), area.top() + c},    {area.right(), area.bottom() - c},
            {area.right() - c, area.bottom()}, {area.left() + c, area.bottom()},
            {area.left(), area.bottom() - c},  {area.left(), area.top() + c}};
        painter.setBrush(QColor(200, 0, 0));
        painter.drawPolygon(octagon);
        // The white bar is 18 by 6 pixels, starting 6 pixels in from each side and centred on y
        // 16.
        painter.fillRect(QRectF(area.left() + 6, area.center().y() - 3, area.width() - 12, 6),
                         Qt::white);
        break;
    }
    case BoxIcon::Question:
        painter.setBrush(QColor(0, 64, 192));
        painter.drawEllipse(area);
        drawSign(painter, QStringLiteral("?"), Qt::white, area);
        break;
    case BoxIcon::Exclamation: {
        const QPolygonF triangle{{area.center().x(), area.top()},
                                 {area.right(), area.bottom()},
                                 {area.left(), area.bottom()}};
        painter.setBrush(QColor(255, 210, 0));
        painter.drawPolygon(triangle);
        // The area is moved down 6 pixels so the mark sits in the wider, lower part of the
        // triangle.
        drawSign(painter, QStringLiteral("!"), Qt::black, area.adjusted(0, 6, 0, 0));
        break;
    }
    case BoxIcon::Information:
        painter.setBrush(Qt::white);
        painter.drawEllipse(area);
        drawSign(painter, QStringLiteral("i"), QColor(0, 64, 192), area);
        break;
    case BoxIcon::None:
        break;
    }
    return pixmap;
}

QPixmap DrawClassIcon(const std::string& className) {
    QPixmap pixmap = blankIcon();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    // The class-icon area is a 28-pixel square inset by two, so the 1.5-pixel pen stays inside;
    // its centre is (16, 16).
    const QRectF area(2, 2, kIconSize - 4, kIconSize - 4);
    if (className == "SV30REEL") {
        // A tape reel: a disc with three holes round the hub.
        painter.setBrush(QColor(90, 90, 90));
        painter.drawEllipse(area);
        painter.setBrush(Qt::white);
        const QPointF c = area.center();
        painter.drawEllipse(c, 2.5, 2.5);
        // The three holes sit about 8 pixels from the hub: one above it and two below, one to each
        // side.
        for (const QPointF& offset : {QPointF(0, -8), QPointF(7, 4.5), QPointF(-7, 4.5)}) {
            painter.drawEllipse(c + offset, 3.5, 3.5);
        }
    } else if (className == "SV30COMP") {
        // A quaver on a stave line.
        painter.drawLine(QPointF(area.left(), 24), QPointF(area.right(), 24));
        painter.setBrush(Qt::black);
        // These are fixed pixel positions: the note head is centred on the line at x 12, and the
        // stem at x 16.5 rises to y 4, where the flag slants down to (24, 12).
        painter.drawEllipse(QPointF(12, 24), 5, 3.5);
        painter.drawLine(QPointF(16.5, 24), QPointF(16.5, 4));
        painter.drawLine(QPointF(16.5, 4), QPointF(24, 12));
    } else if (className == "SV30JUKE") {
        // A record: a black disc with a coloured label.
        painter.setBrush(Qt::black);
        painter.drawEllipse(area);
        painter.setBrush(QColor(200, 40, 40));
        painter.drawEllipse(area.center(), 5, 5);
    } else {
        // Any other class name gets a light grey square.
        painter.setBrush(QColor(230, 230, 230));
        painter.drawRect(area);
    }
    return pixmap;
}

int QtMessageBoxPort::show(const MessageBoxView& view) {
    // The owner widget is nullptr when neither the window nor any parent is registered; the box is
    // then parentless and application-modal.
    QWidget* owner = OwnerWidget(view.owner);
    auto* box = new K3Dialog(owner, kMessageTemplate);
    box->setWindowTitle(fromUtf8(view.caption));

    auto* leftIcon = new K3Static(kLeftIconId, QString(), box);
    leftIcon->setFixedSize(kIconSize, kIconSize);
    // A null pixmap from BoxIcon::None leaves the left slot blank, though still 32 pixels wide.
    if (const QPixmap icon = DrawBoxIcon(view.icon); !icon.isNull()) {
        K3SETCTLBITMAP(leftIcon, icon);
    }
    auto* rightIcon = new K3Static(kRightIconId, QString(), box);
    rightIcon->setFixedSize(kIconSize, kIconSize);
    // Without a class name, the right slot stays empty at the same fixed size as the left one.
    if (!view.iconClass.empty()) {
        K3SETCTLBITMAP(rightIcon, DrawClassIcon(view.iconClass));
    }
    auto* heading = new K3Static(kHeadingId, fromUtf8(view.heading), box);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* text = new K3Static(kTextId, fromUtf8(view.text), box);
    text->setWordWrap(true);
    auto* extra = new K3Static(kExtraId, fromUtf8(view.extra), box);
    extra->setWordWrap(true);
    for (K3Static* line : {heading, text, extra}) {
        line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        // Plain text, so markup-like characters in the strings are shown exactly as given.
        line->setTextFormat(Qt::PlainText);
    }

    auto* lines = new QVBoxLayout;
    lines->addWidget(heading);
    lines->addWidget(text);
    lines->addWidget(extra);
    auto* top = new QHBoxLayout;
    top->addWidget(leftIcon, 0, Qt::AlignTop);
    top->addLayout(lines, 1);
    top->addWidget(rightIcon, 0, Qt::AlignTop);

    // Three equal slots, left to right; a hidden button leaves its slot empty
    // (and is not made, so every id names one visible button).
    auto* buttons = new QGridLayout;
    // The first visible button, counting left to right, becomes the default and takes focus: if
    // slot 0 is hidden and slots 1 and 2 are shown, slot 1's button is the default.
    bool defaultSet = false;
    for (int position = 0; position < 3; ++position) {
        // Every column gets stretch, empty ones too, so a visible button keeps its left, middle or
        // right place.
        buttons->setColumnStretch(position, 1);
        const BoxButton& b = view.buttons[static_cast<std::size_t>(position)];
        if (!b.visible) {
            continue;
        }
        K3Button* button = box->addButton(b.id, fromUtf8(b.label));
        if (!defaultSet) {
            button->setDefault(true);
            button->setFocus();
            defaultSet = true;
        }
        buttons->addWidget(button, 0, position);
    }

    auto* column = new QVBoxLayout(box);
    column->addLayout(top);
    column->addLayout(buttons);
    box->setMinimumWidth(320);
    // The answer is the pressed button's id, or IDCANCEL if the box was lost along with its owner.
    return runModal(box, owner != nullptr);
}

void QtMessageBoxPort::showAbout(HWND owner, int program) {
    QWidget* ownerWidget = OwnerWidget(owner);
    auto* box = new K3Dialog(ownerWidget, kAboutTemplate);
    // The string for `program` is used both as the caption and as the heading.
    const QString title = fromUtf8(std::string(LoadK3String(program)));
    box->setWindowTitle(title);
    auto* column = new QVBoxLayout(box);
    column->addWidget(new K3Static(kHeadingId, title, box), 0, Qt::AlignHCenter);
    K3Button* ok = box->addButton(IDOK, fromUtf8(std::string(LoadK3String(sid::kOk))));
    ok->setDefault(true);
    column->addWidget(ok, 0, Qt::AlignHCenter);
    // The result is dropped, since the box has only one button.
    runModal(box, ownerWidget != nullptr);
}

} // namespace support::ui

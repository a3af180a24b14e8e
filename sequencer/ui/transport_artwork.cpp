/*
 * Paints the window's button, reel and panel pictures on demand from lines, polygons and
 * gradients, with no pixmaps loaded and no state beyond constant colours. Each public function
 * takes a transparent pixmap from `blank` at the screen's pixel ratio, paints a bevel or panel
 * across it, and then draws a symbol, icon, label or reels on top. A pressed button swaps the
 * bevel's light and dark edges and shifts its contents one pixel down and to the right. An unknown
 * id returns a null pixmap before anything is painted.
 */
#include "sequencer/ui/transport_artwork.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

namespace sequencer::ui {
namespace {

// These four greys and black are shared by the bevels, the panels and the symbols.
const QColor kFace(192, 192, 192);
const QColor kLight(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kDark(0, 0, 0);

// A transparent pixmap of `size` window pixels, at the screen's pixel ratio.
QPixmap blank(QSize size) {
    // Falls back to a ratio of 1.0 when there is no application object. At a ratio of 2, a 32 x 34
    // button becomes 64 x 68 device pixels, while painting still uses 32 x 34 coordinates.
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    return picture;
}

// The button face with its two-step bevel: white and face over shadow and black
// when raised, the other way round when pressed.
void drawBevel(QPainter& p, QSize size, bool pressed) {
    const int w = size.width();
    const int h = size.height();
    p.fillRect(0, 0, w, h, kFace);
    // The same four lines are drawn either way; pressing only swaps which colours go on the
    // top-left and bottom-right edges.
    const QColor outerLight = pressed ? kDark : kLight;
    const QColor outerDark = pressed ? kLight : kDark;
    const QColor innerDark = pressed ? kFace : kShadow;
    const QColor innerLight = pressed ? kShadow : kFace;
    p.setPen(outerLight);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(outerDark);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    // The inner ring is inset by one pixel inside the outer one.
    p.setPen(innerLight);
    p.drawLine(1, 1, w - 2, 1);
    p.drawLine(1, 1, 1, h - 2);
    p.setPen(innerDark);
    p.drawLine(1, h - 2, w - 2, h - 2);
    p.drawLine(w - 2, 1, w - 2, h - 2);
}

QPolygonF triangle(QPointF tip, qreal width, qreal height, bool right) {
    // With `right`, the tip points right and the base lies `width` to its left. For example, tip
    // (22,17), width 11 and height 14 give a base at x 11 running from y 10 to 24.
    const qreal back = right ? tip.x() - width : tip.x() + width;
    return QPolygonF(
        {tip, QPointF(back, tip.y() - height / 2), QPointF(back, tip.y() + height / 2)});
}

void drawTransportSymbol(QPainter& p, int id, QPointF c) {
    p.setPen(Qt::NoPen);
    switch (id) {
    // The tip is 6 right of the centre, so the 11-wide triangle spans c.x-5 to c.x+6.
    case 500: // Play: one triangle
        p.setBrush(QColor(0, 110, 0));
        p.drawPolygon(triangle(c + QPointF(6, 0), 11, 14, true));
        break;
    case 501: { // Record: a red disc
        // The gradient's centre is moved up and left to give the disc a highlight.
        QRadialGradient red(c - QPointF(2, 2), 8);
        red.setColorAt(0, QColor(255, 120, 120));
        red.setColorAt(1, QColor(190, 0, 0));
        p.setBrush(red);
        p.setPen(QPen(QColor(90, 0, 0), 1));
        p.drawEllipse(c, 6.5, 6.5);
        break;
    }
    case 502: // Stop: a square
        p.setBrush(kDark);
        p.drawRect(QRectF(c.x() - 6, c.y() - 6, 12, 12));
        break;
    case 503: // Rewind: a bar and two triangles to the left
        p.setBrush(kDark);
        // The bar covers c.x-9 to c.x-7. The two left-pointing triangles have their tips at -7 and
        // +1 and their bases at +1 and +9.
        p.drawRect(QRectF(c.x() - 9, c.y() - 6, 2, 12));
        p.drawPolygon(triangle(c + QPointF(-7, 0), 8, 12, false));
        p.drawPolygon(triangle(c + QPointF(1, 0), 8, 12, false));
        break;
    case 504: // Fast Forward: two triangles to the right
        p.setBrush(kDark);
        // Tips at 0 and +8 point right, so the second triangle's base meets the first one's tip.
        p.drawPolygon(triangle(c + QPointF(0, 0), 8, 12, true));
        p.drawPolygon(triangle(c + QPointF(8, 0), 8, 12, true));
        break;
    default:
        break;
    }
}

void drawFileIcon(QPainter& p, int id, QRectF box) {
    p.setPen(QPen(kDark, 1));
    // Icon coordinates are relative to the top-left of a 16 x 16 box.
    const QPointF o = box.topLeft();
    switch (id) {
    case 1: // Back: an arrow to the left
        p.setBrush(QColor(0, 0, 128));
        p.drawPolygon(
            QPolygonF({o + QPointF(1, 8), o + QPointF(8, 1), o + QPointF(8, 5), o + QPointF(15, 5),
                       o + QPointF(15, 11), o + QPointF(8, 11), o + QPointF(8, 15)}));
        break;
    case 8: // Help: a question mark in a yellow disc
        p.setBrush(QColor(255, 230, 90));
        p.drawEllipse(QRectF(o + QPointF(1, 1), QSizeF(14, 14)));
        p.setFont(QFont(p.font().family(), 8, QFont::Bold));
        p.drawText(QRectF(o + QPointF(1, 1), QSizeF(14, 14)), Qt::AlignCenter, "?");
        break;
    case 9: // Open: a folder
        p.setBrush(QColor(230, 190, 70));
        p.drawRect(QRectF(o + QPointF(1, 4), QSizeF(14, 10)));
        p.drawRect(QRectF(o + QPointF(1, 2), QSizeF(6, 2)));
        break;
    case 10:   // Save: a diskette
    // Save and Save As share the diskette drawing; the red pen stroke is added only for Save As.
    case 11: { // Save As: a diskette with a pen
        p.setBrush(QColor(40, 60, 150));
        p.drawRect(QRectF(o + QPointF(1, 1), QSizeF(14, 14)));
        p.setBrush(kLight);
        p.drawRect(QRectF(o + QPointF(4, 1), QSizeF(8, 5)));
        p.drawRect(QRectF(o + QPointF(3, 9), QSizeF(10, 6)));
        if (id == 11) {
            p.setPen(QPen(QColor(160, 0, 0), 2));
            p.drawLine(o + QPointF(9, 14), o + QPointF(15, 8));
        }
        break;
    }
    case 12: // New: a sheet with a folded corner
        p.setBrush(kLight);
        p.drawPolygon(QPolygonF({o + QPointF(3, 1), o + QPointF(10, 1), o + QPointF(13, 4),
                                 o + QPointF(13, 15), o + QPointF(3, 15)}));
        // These two lines outline the folded corner cut from the sheet's top right.
        p.drawLine(o + QPointF(10, 1), o + QPointF(10, 4));
        p.drawLine(o + QPointF(10, 4), o + QPointF(13, 4));
        break;
    default:
        break;
    }
}

// One reel: a silver flange with three windows, turned by `angle` degrees.
void drawReel(QPainter& p, QPointF c, qreal radius, qreal angle) {
    // The gradient centre is moved a third of the radius up and left and reaches 1.4 radii, so the
    // flange lightens towards that corner.
    QRadialGradient metal(c - QPointF(radius / 3, radius / 3), radius * 1.4);
    metal.setColorAt(0, QColor(245, 245, 245));
    metal.setColorAt(1, QColor(150, 150, 150));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(metal);
    p.drawEllipse(c, radius, radius);
    // The wound tape.
    p.setBrush(QColor(70, 45, 30));
    p.drawEllipse(c, radius * 0.62, radius * 0.62);
    // Three windows in the flange, 120 degrees apart.
    p.setBrush(QColor(35, 35, 35));
    for (int k = 0; k < 3; ++k) {
        QPainterPath window;
        // The three windows start 120 degrees apart, so turning a reel by 120 degrees looks the
        // same.
        const qreal start = angle + k * 120.0;
        const QRectF outer(c.x() - radius * 0.9, c.y() - radius * 0.9, radius * 1.8, radius * 1.8);
        const QRectF inner(c.x() - radius * 0.35, c.y() - radius * 0.35, radius * 0.7,
                           radius * 0.7);
        // Each window is a ring sector: arcMoveTo starts on the outer circle without drawing a
        // line, arcTo sweeps 70 degrees along it, the second arcTo returns 70 degrees along the
        // inner circle, and closeSubpath joins the ends.
        window.arcMoveTo(outer, start);
        window.arcTo(outer, start, 70);
        window.arcTo(inner, start + 70, -70);
        window.closeSubpath();
        p.drawPath(window);
    }
    // The hub.
    p.setBrush(QColor(220, 220, 220));
    p.drawEllipse(c, radius * 0.22, radius * 0.22);
    p.setBrush(kDark);
    p.drawEllipse(c, radius * 0.08, radius * 0.08);
}

} // namespace

QPixmap TransportButtonPicture(int commandId, bool pressed) {
    // Only ids 500-504 have a symbol; any other id returns a null pixmap before painting.
    if (commandId < 500 || commandId > 504) {
        return {};
    }
    QPixmap picture = blank(kTransportButtonSize);
    QPainter p(&picture);
    // The bevel is drawn without antialiasing so its one-pixel lines stay sharp; the symbol is
    // drawn with it.
    p.setRenderHint(QPainter::Antialiasing, false);
    drawBevel(p, kTransportButtonSize, pressed);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal shift = pressed ? 1 : 0;
    drawTransportSymbol(p, commandId,
                        QPointF(kTransportButtonSize.width() / 2.0 + shift,
                                kTransportButtonSize.height() / 2.0 + shift));
    return picture;
}

QPixmap FileButtonPicture(int buttonId, bool pressed) {
    const char* label = nullptr;
    // The default size is 61 x 24; Back uses 41 x 30 and Save As uses 75 x 24.
    QSize size(61, 24);
    switch (buttonId) {
    case 1:
        label = "Back";
        size = QSize(41, 30);
        break;
    case 8:
        label = "Help";
        break;
    case 9:
        label = "Open";
        break;
    case 10:
        label = "Save";
        break;
    case 11:
        label = "Save As";
        size = QSize(75, 24);
        break;
    case 12:
        label = "New";
        break;
    default:
        return {};
    }
    QPixmap picture = blank(size);
    QPainter p(&picture);
    drawBevel(p, size, pressed);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal shift = pressed ? 1 : 0;
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    // Back has its icon centred at the top with its word underneath, and returns early. Every
    // other button has its icon at the left and its label at x 24, vertically centred.
    if (buttonId == 1) {
        // The small Back button: the arrow over its word.
        drawFileIcon(p, buttonId, QRectF(12 + shift, 1 + shift, 16, 16));
        p.setPen(kDark);
        p.drawText(QRectF(shift, 15 + shift, size.width(), 13), Qt::AlignCenter, label);
        return picture;
    }
    drawFileIcon(p, buttonId, QRectF(5 + shift, 4 + shift, 16, 16));
    p.setFont(font);
    p.setPen(kDark);
    p.drawText(QRectF(24 + shift, shift, size.width() - 27, size.height()), Qt::AlignVCenter,
               label);
    return picture;
}

QPixmap ReelPicture(int frame) {
    QPixmap picture = blank(kReelAreaSize);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset places the 1-pixel outline on whole device pixels inside the area.
    const QRectF area(0.5, 0.5, kReelAreaSize.width() - 1, kReelAreaSize.height() - 1);
    QLinearGradient deck(area.topLeft(), area.bottomLeft());
    deck.setColorAt(0, QColor(90, 90, 96));
    deck.setColorAt(1, QColor(40, 40, 44));
    p.setPen(QPen(kDark, 1));
    p.setBrush(deck);
    p.drawRoundedRect(area, 6, 6);

    const qreal radius = 29;
    const QPointF centre = area.center();
    // The reel centres are 32 pixels either side of the middle and 4 pixels above it.
    const QPointF left(centre.x() - kReelSpacing / 2.0, centre.y() - 4);
    const QPointF right(centre.x() + kReelSpacing / 2.0, centre.y() - 4);
    // The tape runs from the bottom of one reel past the head to the other.
    const QPointF head(centre.x(), area.bottom() - 6);
    p.setPen(QPen(QColor(110, 70, 40), 2));
    // Each length of tape runs from the lower outer side of a reel down to the head at the bottom
    // of the area.
    p.drawLine(left + QPointF(-radius * 0.55, radius * 0.35), head);
    p.drawLine(head, right + QPointF(radius * 0.55, radius * 0.35));
    p.setPen(QPen(kDark, 1));
    p.setBrush(QColor(170, 170, 170));
    p.drawRect(QRectF(head.x() - 7, head.y() - 1, 14, 5));

    // Three frames cover the 120-degree symmetry of a reel: 40 degrees a frame.
    const int step = ((frame % kReelFrames) + kReelFrames) % kReelFrames;
    // The angle is 0, -40 or -80 degrees. Qt measures positive angles counter-clockwise, so each
    // successive frame turns the reels clockwise.
    const qreal angle = -40.0 * step;
    drawReel(p, left, radius, angle);
    // The right reel is drawn 60 degrees further round, half the window spacing, so its windows
    // fall between the positions of the left reel's windows.
    drawReel(p, right, radius, angle + 60);
    return picture;
}

QPixmap PanelPicture(QSize size, bool sunken) {
    QPixmap picture = blank(size);
    QPainter p(&picture);
    p.fillRect(QRect(QPoint(0, 0), size), kFace);
    const int w = size.width();
    const int h = size.height();
    // A panel has a single bevel line: light on top and left when raised, shadow there when
    // sunken, with the opposite colour on the bottom and right.
    p.setPen(sunken ? kShadow : kLight);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(sunken ? kLight : kShadow);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    return picture;
}

} // namespace sequencer::ui

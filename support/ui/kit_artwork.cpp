#include "support/ui/kit_artwork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cctype>

namespace support::ui {
namespace {

enum class Sign { Check, Cross, Question, Folder, Disk, DiskPen, Page };

struct Art {
    int id;
    const char* word;
    Sign sign;
    int width;
};

constexpr int kHeight = 30;
constexpr std::array<Art, 7> kArt = {{
    {1, "OK", Sign::Check, 41},
    {2, "Cancel", Sign::Cross, 72},
    {8, "Help", Sign::Question, 72},
    {9, "Open", Sign::Folder, 72},
    {10, "Save", Sign::Disk, 72},
    {11, "Save As", Sign::DiskPen, 92},
    {12, "New", Sign::Page, 72},
}};

const Art* find(int id) {
    const auto* it =
        std::find_if(kArt.begin(), kArt.end(), [id](const Art& a) { return a.id == id; });
    return it == kArt.end() ? nullptr : it;
}

const QColor kFace(192, 192, 192);
const QColor kLight(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kDark(0, 0, 0);

// The raised (or, pressed, sunken) bevel of the old kit: a black outline, then
// white on the top and left and gray on the bottom and right.
void drawFace(QPainter& p, const QRectF& r, bool pressed) {
    p.fillRect(r, kFace);
    p.setPen(QPen(kDark, 1));
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF in = r.adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor topLeft = pressed ? kShadow : kLight;
    const QColor bottomRight = pressed ? kLight : kShadow;
    for (int ring = 0; ring < (pressed ? 1 : 2); ++ring) {
        const QRectF b = in.adjusted(ring, ring, -ring, -ring);
        p.setPen(QPen(topLeft, 1));
        p.drawLine(b.topLeft(), b.topRight());
        p.drawLine(b.topLeft(), b.bottomLeft());
        p.setPen(QPen(bottomRight, 1));
        p.drawLine(b.bottomLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomRight());
    }
}

void drawDisk(QPainter& p, const QRectF& box) {
    const QRectF body = box.adjusted(1, 1, -1, -1);
    QPainterPath outline;
    outline.moveTo(body.topLeft());
    outline.lineTo(body.right() - 3, body.top());
    outline.lineTo(body.right(), body.top() + 3);
    outline.lineTo(body.bottomRight());
    outline.lineTo(body.bottomLeft());
    outline.closeSubpath();
    p.setPen(QPen(kDark, 1));
    p.setBrush(QColor(40, 60, 150));
    p.drawPath(outline);
    p.setBrush(QColor(220, 220, 220)); // the shutter
    p.drawRect(QRectF(body.left() + 3, body.top(), body.width() - 7, body.height() * 0.35));
    p.setBrush(kLight); // the label
    p.drawRect(QRectF(body.left() + 2.5, body.top() + body.height() * 0.55, body.width() - 5,
                      body.height() * 0.45 - 1));
}

void drawSign(QPainter& p, Sign sign, const QRectF& box) {
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (sign) {
    case Sign::Check: {
        p.setPen(QPen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPolygonF tick{{box.left() + 1, box.center().y()},
                             {box.left() + box.width() * 0.4, box.bottom() - 2},
                             {box.right() - 1, box.top() + 2}};
        p.drawPolyline(tick);
        break;
    }
    case Sign::Cross:
        p.setPen(QPen(QColor(192, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(box.topLeft() + QPointF(2, 2), box.bottomRight() - QPointF(2, 2));
        p.drawLine(box.topRight() + QPointF(-2, 2), box.bottomLeft() + QPointF(2, -2));
        break;
    case Sign::Question: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 160));
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(static_cast<int>(box.height() * 0.8));
        p.setFont(font);
        p.setPen(kLight);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Sign::Folder: {
        p.setPen(QPen(kDark, 1));
        p.setBrush(QColor(200, 160, 40));
        const QRectF back(box.left(), box.top() + 3, box.width() - 2, box.height() - 4);
        p.drawRect(back);
        p.drawRect(QRectF(box.left(), box.top() + 1, box.width() * 0.4, 2));
        p.setBrush(QColor(240, 210, 90)); // the open cover, leaning forward
        const QPolygonF cover{{box.left() + 3, box.top() + 7},
                              {box.right(), box.top() + 7},
                              {box.right() - 3, box.bottom() - 1},
                              {box.left(), box.bottom() - 1}};
        p.drawPolygon(cover);
        break;
    }
    case Sign::Disk:
        drawDisk(p, box);
        break;
    case Sign::DiskPen: {
        drawDisk(p, box);
        p.setPen(QPen(QColor(160, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(box.right() + 3, box.top() + 1),
                   QPointF(box.center().x() + 1, box.center().y() + 3));
        break;
    }
    case Sign::Page: {
        p.setPen(QPen(kDark, 1));
        p.setBrush(kLight);
        const QRectF page = box.adjusted(2, 0, -2, 0);
        const double fold = 4;
        const QPolygonF sheet{{page.left(), page.top()},
                              {page.right() - fold, page.top()},
                              {page.right(), page.top() + fold},
                              {page.right(), page.bottom()},
                              {page.left(), page.bottom()}};
        p.drawPolygon(sheet);
        p.drawPolyline(QPolygonF{{page.right() - fold, page.top()},
                                 {page.right() - fold, page.top() + fold},
                                 {page.right(), page.top() + fold}});
        p.setPen(QPen(kShadow, 1));
        for (int line = 0; line < 3; ++line) {
            const double y = page.top() + 7 + line * 3;
            p.drawLine(QPointF(page.left() + 2, y), QPointF(page.right() - 2, y));
        }
        break;
    }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

bool HasKitPicture(int buttonId) {
    return find(buttonId) != nullptr;
}

QSize KitPictureSize(int buttonId) {
    const Art* art = find(buttonId);
    return art == nullptr ? QSize() : QSize(art->width, kHeight);
}

QPixmap KitButtonPicture(int buttonId, bool pressed, qreal devicePixelRatio) {
    const Art* art = find(buttonId);
    if (art == nullptr) {
        return {};
    }
    const qreal ratio = std::max<qreal>(devicePixelRatio, 1.0);
    QPixmap picture(QSize(art->width, kHeight) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    const QRectF whole(0, 0, art->width, kHeight);
    drawFace(p, whole, pressed);
    // A pressed button's contents move one pixel down and right.
    const QPointF shift = pressed ? QPointF(1, 1) : QPointF(0, 0);
    // The narrow OK picture gets a smaller sign so that its word still fits.
    const bool narrow = art->width < 50;
    const double signSize = narrow ? 10 : 13;
    const double signLeft = narrow ? 4 : 6;
    const QRectF signBox(QPointF(signLeft, (kHeight - signSize) / 2) + shift,
                         QSizeF(signSize, signSize));
    drawSign(p, art->sign, signBox);
    QFont font = p.font();
    font.setPixelSize(narrow ? 11 : 12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kDark);
    const QRectF words(QPointF(signBox.right() + 2, 0) + shift,
                       QPointF(whole.right() - 2, whole.bottom()) + shift);
    p.drawText(words, Qt::AlignVCenter | Qt::AlignHCenter, QString::fromLatin1(art->word));
    return picture;
}

int KitPictureId(std::string_view name) {
    for (const Art& art : kArt) {
        const std::string_view word = art.word;
        if (word.size() == name.size() &&
            std::equal(word.begin(), word.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return art.id;
        }
    }
    return 0;
}

} // namespace support::ui

/*
 * Paints the info window's two pictures into pixmaps of ClockPictureSize and CakePictureSize, each
 * on a vertical gradient with a bold italic Times New Roman caption. The helpers share the
 * caller's QPainter and set its brush, and sometimes its pen, as they go. Each shape is therefore
 * drawn with whatever pen the earlier steps left set.
 */
#include "gui/info/InfoPictures.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor Ink(40, 40, 60);

QFont TitleFont(int pixelSize) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setItalic(true);
    return font;
}

void FillWithGradient(QPainter& painter, const QRect& area, const QColor& top,
                      const QColor& bottom) {
    // The gradient runs from the area's top edge to its bottom edge, so the colour changes only
    // from top to bottom.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(area, gradient);
}

// A stroke from the centre outwards, turned clockwise from twelve o'clock.
void DrawRadial(QPainter& painter, QPointF centre, double degrees, double from, double to,
                double width) {
    painter.save();
    painter.translate(centre);
    // Rotating after translating turns the axes about the centre. A line along negative y
    // therefore starts at twelve o'clock, and 90 degrees puts it at three.
    painter.rotate(degrees);
    painter.setPen(QPen(Ink, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, -from), QPointF(0, -to));
    painter.restore();
}

void DrawClock(QPainter& painter, QPointF centre) {
    painter.setPen(QPen(Ink, 3));
    painter.setBrush(QColor(210, 170, 40));
    // With side -1 this draws the left bell and the left foot, and with 1 the right ones, each
    // mirrored about the centre.
    for (const double side : {-1.0, 1.0}) {
        painter.drawEllipse(centre + QPointF(side * 46, -50), 20, 20);
        painter.drawLine(centre + QPointF(side * 40, 48), centre + QPointF(side * 54, 70));
    }
    painter.setBrush(QColor(200, 40, 40));
    painter.drawEllipse(centre, 66, 66);
    painter.setBrush(QColor(255, 252, 235));
    painter.drawEllipse(centre, 56, 56);
    // Each mark spans radius 47 to 53, inside the face of radius 56; hours 0, 3, 6 and 9 get marks
    // 4 wide, the others 2.
    for (int hour = 0; hour < 12; ++hour)
        DrawRadial(painter, centre, hour * 30.0, 47, 53, hour % 3 == 0 ? 4 : 2);
    DrawRadial(painter, centre, 225, 0, 30, 5); // half past seven
    // This hand points straight down and reaches 44 of the face's 56.
    DrawRadial(painter, centre, 180, 0, 44, 3);
    painter.setBrush(Ink);
    painter.drawEllipse(centre, 4, 4);
}

// One layer of the cake: its side and, on top, the icing seen from a little above.
void DrawTier(QPainter& painter, const QRectF& side, const QColor& colour) {
    painter.setBrush(colour);
    painter.drawRoundedRect(side, 6, 6);
    painter.setBrush(QColor(255, 250, 250));
    // The icing is as wide as the side and 16 high, centred on the side's top edge, so it covers
    // the rounded top corners.
    painter.drawEllipse(QRectF(side.left(), side.top() - 8, side.width(), 16));
}

void DrawCandle(QPainter& painter, double x, double bottom) {
    painter.setBrush(QColor(90, 140, 220));
    painter.drawRect(QRectF(x - 3, bottom - 26, 6, 26));
    painter.setBrush(QColor(255, 190, 40));
    // The body runs from bottom-26 to bottom, and the flame runs from bottom-40 to bottom-27, just
    // above it.
    painter.drawEllipse(QRectF(x - 4, bottom - 40, 8, 13));
}

} // namespace

QPixmap DrawClockPicture() {
    QPixmap picture(ClockPictureSize);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    FillWithGradient(painter, picture.rect(), QColor(120, 170, 230), QColor(235, 245, 255));
    // The window shows 245 by 193 pixels of the picture: everything lies within them.
    DrawClock(painter, QPointF(122, 84));
    painter.setFont(TitleFont(32));
    painter.setPen(QColor(20, 40, 120));
    painter.drawText(QRectF(0, 154, 245, 38), Qt::AlignCenter, QStringLiteral("Quelbin"));
    return picture;
}

QPixmap DrawCakePicture() {
    QPixmap picture(CakePictureSize);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    FillWithGradient(painter, picture.rect(), QColor(255, 225, 235), QColor(255, 245, 225));
    painter.setFont(TitleFont(26));
    painter.setPen(QColor(170, 30, 90));
    painter.drawText(QRectF(0, 4, 204, 32), Qt::AlignCenter, QStringLiteral("Auguri!"));
    painter.setPen(QPen(Ink, 2));
    painter.setBrush(QColor(230, 230, 240));
    // The plate is drawn first, so the tiers cover its back half.
    painter.drawEllipse(QRectF(14, 164, 176, 24));
    DrawTier(painter, QRectF(30, 122, 144, 52), QColor(180, 110, 60));
    DrawTier(painter, QRectF(56, 84, 92, 44), QColor(240, 150, 180));
    // The candles stand at 80, inside the upper tier's icing (76 to 92), so they seem to rise out
    // of it.
    for (const double x : {80.0, 102.0, 124.0})
        DrawCandle(painter, x, 80);
    return picture;
}

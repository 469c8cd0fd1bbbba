/*
 * Maps each ViewCursor to a Qt cursor on the widget; the two lens cursors are built once, from
 * resource images or from a drawn lens.
 */
#include "vis/LensCursors.h"

#include <QCursor>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QWidget>

namespace {

QPixmap drawnLens(bool zoomIn)
{
    // A transparent 32-pixel square holding a ring, a handle to the lower right and a minus bar,
    // crossed into a plus for zoom in.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawEllipse(QRectF(5, 5, 18, 18));
    painter.drawLine(QPointF(21, 21), QPointF(29, 29));
    painter.drawLine(QPointF(9, 14), QPointF(19, 14));
    if (zoomIn)
        painter.drawLine(QPointF(14, 9), QPointF(14, 19));
    return pixmap;
}

const QCursor &lensCursor(bool zoomIn)
{
    // Built on first use and kept; index 0 is zoom out and 1 is zoom in. QCursor puts the hot spot
    // at the pixmap's centre by default.
    static const QCursor cursors[2] = {
        [] {
            QPixmap image(":/QORVELPROJECT/Images/lens-.png");
            return QCursor(image.isNull() ? drawnLens(false) : image);
        }(),
        [] {
            QPixmap image(":/QORVELPROJECT/Images/lens.png");
            return QCursor(image.isNull() ? drawnLens(true) : image);
        }(),
    };
    return cursors[zoomIn ? 1 : 0];
}

} // namespace

void setViewCursor(QWidget *widget, ViewCursor cursor)
{
    if (!widget)
        return;
    switch (cursor) {
    case ViewCursor::Cross:
        widget->setCursor(Qt::CrossCursor);
        break;
    case ViewCursor::OpenHand:
        widget->setCursor(Qt::OpenHandCursor);
        break;
    case ViewCursor::ZoomIn:
        widget->setCursor(lensCursor(true));
        break;
    case ViewCursor::ZoomOut:
        widget->setCursor(lensCursor(false));
        break;
    }
}

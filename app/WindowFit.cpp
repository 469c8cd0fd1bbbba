/*
 * Computes window geometry from plain rectangles, then applies it. fitOnScreen sizes and centres a
 * client area. besideWindow picks a frame corner next to the main frame. showBeside measures both
 * windows, places a tool with besideWindow on its first showing only, and marks it with a property
 * so later showings keep the user's position.
 */
#include "app/WindowFit.h"

#include <QMainWindow>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QRect fitOnScreen(const QRect &available, const QMargins &frame, const QSize &wanted)
{
    // Clamped to 1, so a frame larger than the area never yields an empty or negative size.
    const QSize room(std::max(available.width() - frame.left() - frame.right(), 1),
                     std::max(available.height() - frame.top() - frame.bottom(), 1));
    const QSize size = wanted.boundedTo(room);
    // With an available width of 1920 from 0, a frame of 4 and 4 and a wanted width of 800: room
    // is 1912, so left is 0 + 4 + 556 = 560.
    const int left = available.left() + frame.left() + (room.width() - size.width()) / 2;
    const int top = available.top() + frame.top() + (room.height() - size.height()) / 2;
    return QRect(QPoint(left, top), size);
}

QPoint besideWindow(const QRect &main, const QSize &tool, int clearTop, const QRect &available)
{
    int left = 0;
    int top = main.top();
    // QRect::right() is left + width - 1, hence the + 1: for a main window over 0..999, a tool 300
    // wide and an available right edge of 1919, 1299 ≤ 1919, so left is 1000.
    if (main.right() + tool.width() <= available.right()) {
        left = main.right() + 1;
    } else if (main.left() - tool.width() >= available.left()) {
        left = main.left() - tool.width();
    } else {
        // Flush with the available right edge, and no higher than clearTop, so the main window's
        // menus and tool bars stay visible.
        left = available.right() + 1 - tool.width();
        top = std::max(top, clearTop);
    }
    // When the tool is wider than the area, the max applied last puts it at the area's left edge.
    left = std::max(available.left(), std::min(left, available.right() + 1 - tool.width()));
    top = std::max(available.top(), std::min(top, available.bottom() + 1 - tool.height()));
    return QPoint(left, top);
}

void showBeside(QWidget *mainWindow, QWidget *tool)
{
    if (!tool)
        return;
    const bool placed = tool->property("qorvelPlaced").toBool();
    if (!mainWindow) {
        tool->show();
        return;
    }
    // Creating the native windows first makes windowHandle non-null, so the transient parent can
    // be set.
    tool->winId();
    mainWindow->winId();
    if (QWindow *window = tool->windowHandle())
        window->setTransientParent(mainWindow->windowHandle());
    if (!placed) {
        const QScreen *screen = mainWindow->screen();
        const QRect available = screen ? screen->availableGeometry() : mainWindow->frameGeometry();
        // Never shown, it has not taken its own size yet; its frame is not
        // known before the first show either: the usual one.
        tool->adjustSize();
        const QMargins frame = typicalFrame();
        const QSize size = tool->size().grownBy(frame);
        // Without a central widget, the main frame's top is used.
        int clearTop = mainWindow->frameGeometry().top();
        if (auto *main = qobject_cast<QMainWindow *>(mainWindow); main && main->centralWidget())
            clearTop = main->centralWidget()->mapToGlobal(QPoint(0, 0)).y();
        tool->move(besideWindow(mainWindow->frameGeometry(), size, clearTop, available));
        tool->setProperty("qorvelPlaced", true);
    }
    tool->show();
}

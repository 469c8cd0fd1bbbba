#pragma once

// Where a top-level window goes so that all of it, title bar and borders
// included, lies on the screen's available area.

#include <QMargins>
#include <QRect>
#include <QSize>

// The client-area geometry for a window that would like to be `wanted`
// large, with a frame of `frame` around it, on `available` (the screen less
// its panels): no larger than fits, centred on the available area.
QRect fitOnScreen(const QRect &available, const QMargins &frame, const QSize &wanted);

// A frame as window managers commonly draw one, for the size chosen before
// the window is shown and its real frame is known.
inline QMargins typicalFrame()
{
    return QMargins(4, 32, 4, 4);
}

// Top-left corner of the frame of a tool window `tool` large (frame
// included) beside the main window's frame `main`: to its right, else to
// its left, else over its right-hand side but no higher than `clearTop`,
// where the main window's menus and tool bars end. Always on `available`.
QPoint besideWindow(const QRect &main, const QSize &tool, int clearTop, const QRect &available);

class QWidget;

// Shows a tool window beside the main window (above it only, not above
// every window, so that dialogs and file choosers stay uncovered). The
// first time it is placed; later it keeps where the user moved it.
void showBeside(QWidget *mainWindow, QWidget *tool);

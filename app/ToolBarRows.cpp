#include "app/ToolBarRows.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>

namespace toolbarrows {

std::vector<bool> rowStarts(const std::vector<int> &widths, int available)
{
    std::vector<bool> starts(widths.size(), false);
    int rowWidth = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (i > 0 && rowWidth + widths[i] > available) {
            starts[i] = true;
            rowWidth = 0;
        }
        rowWidth += widths[i];
    }
    return starts;
}

} // namespace toolbarrows

namespace {

// The bar's width with every action shown: rows are chosen for it, so that
// showing an action (the 2D substate selector) never moves the commands
// under the user's pointer to another row.
int widestWidth(const QToolBar *bar)
{
    int width = bar->sizeHint().width();
    for (QAction *action : bar->actions()) {
        if (action->isVisible() || action->isSeparator())
            continue;
        if (const QWidget *widget = bar->widgetForAction(action))
            width += widget->sizeHint().width() + bar->layout()->spacing();
    }
    return width;
}

} // namespace

ToolBarRows::ToolBarRows(QMainWindow *mainWindow, std::vector<QToolBar *> toolBars)
    : QObject(mainWindow), window(mainWindow), bars(std::move(toolBars))
{
    window->installEventFilter(this);
    for (QToolBar *bar : bars)
        bar->installEventFilter(this);
}

void ToolBarRows::arrange()
{
    arrangePending = false;
    std::vector<QToolBar *> shown;
    std::vector<int> widths;
    for (QToolBar *bar : bars) {
        if (bar->isHidden() || window->toolBarArea(bar) != Qt::TopToolBarArea)
            continue;
        shown.push_back(bar);
        widths.push_back(widestWidth(bar));
    }
    const std::vector<bool> starts = toolbarrows::rowStarts(widths, window->width());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Breaks are only touched when they change: each one lays the
        // tool bars out anew.
        const bool hasBreak = window->toolBarBreak(shown[i]);
        if (starts[i] && !hasBreak)
            window->insertToolBarBreak(shown[i]);
        else if (!starts[i] && hasBreak)
            window->removeToolBarBreak(shown[i]);
    }
}

bool ToolBarRows::eventFilter(QObject *watched, QEvent *event)
{
    const bool windowResized = watched == window && event->type() == QEvent::Resize;
    // A tool bar asks for a new layout when an action or widget in it is
    // shown or hidden, which changes its width.
    const bool barChanged = watched != window && event->type() == QEvent::LayoutRequest;
    if (windowResized || barChanged)
        arrangeSoon();
    return QObject::eventFilter(watched, event);
}

void ToolBarRows::arrangeSoon()
{
    // Once the events of the change have been handled, so that the widths
    // read are the new ones.
    if (arrangePending)
        return;
    arrangePending = true;
    QTimer::singleShot(0, this, &ToolBarRows::arrange);
}

#pragma once

// Keeps every command of the window's top tool bars on screen: a tool bar
// that would not fit beside the ones before it starts a new row, instead of
// hiding its last commands behind the overflow button. The rows follow the
// window's width and each tool bar's width with all its actions shown.

#include <QObject>

#include <vector>

class QMainWindow;
class QToolBar;

namespace toolbarrows {

// Which tool bars, given their widths in order, start a new row when a row
// holds `available` pixels; the first never does. A tool bar wider than a row
// gets a row of its own.
std::vector<bool> rowStarts(const std::vector<int> &widths, int available);

} // namespace toolbarrows

class ToolBarRows : public QObject {
    Q_OBJECT
public:
    // bars: the window's top tool bars in their order.
    ToolBarRows(QMainWindow *window, std::vector<QToolBar *> bars);

    // Places the row breaks for the window's current width.
    void arrange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrangeSoon();

    QMainWindow *window;
    std::vector<QToolBar *> bars;
    bool arrangePending = false;
};

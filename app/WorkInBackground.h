#pragma once

// Long work (writing hundreds of megabytes, reading a large DEM) done on a
// worker thread while the window keeps painting: a progress window after a
// short moment, a busy cursor, and user input held back until it is done.

#include <QString>

#include <functional>

class QWidget;

// Runs `work` on a worker thread and returns when it has finished; until
// then the caller's window repaints and shows `label` in a progress window.
// `work` must not touch widgets.
void runWithProgress(QWidget *parent, const QString &label, const std::function<void()> &work);

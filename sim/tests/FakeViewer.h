#pragma once

// Stands in for the main window: receives the thread's queued reports in the
// test's own thread and does the viewer's side of the refresh handshake.

#include "sim/SimThread.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

class FakeViewer : public QObject {
    Q_OBJECT

public:
    explicit FakeViewer(SimThread *thread);

    // Answers the handshake now when an endUpdate has been held back.
    void release();

    SimThread *sim;
    std::vector<int> steps;        // every step(seconds), in order
    std::vector<int> refreshTimes; // step(seconds) of the groups that carried grids
    QStringList updates;           // substate names of update(), in order
    QStringList resumeUpdates;
    std::vector<std::pair<int, int>> refreshParameters;
    int endUpdates = 0;
    int pausedByMaximum = 0;
    int groups = 0;
    int staleGrids = 0; // grids ignored because their model is gone
    int gridsRead = 0;
    int badValues = 0;    // non-finite values seen in a grid
    QStringList badGrids; // names of the grids that held them
    quint64 groupGeneration = 0;
    // Sum of the last grid read for each substate.
    std::map<QString, double> sums;

    // While set, endUpdate is counted but not answered: the thread stays
    // blocked in its wait for the viewer.
    bool holdViewer = false;
    int heldEndUpdates = 0;

public slots:
    void onGeneration(quint64 generation);
    void onStep(int seconds);
    void onUpdate(double **grid, int ncols, int nrows, const char *name);
    void onResumeUpdate(double **grid, int ncols, int nrows, const char *name);
    void onEndUpdate();
    void onRefreshParameters(int minimum, int maximum);
    void onPausedByMaximum();

private:
    void readGrid(double **grid, int ncols, int nrows, const char *name);
};

#pragma once

// The worker thread that owns the automaton and runs it step by step.
//
// Every operation below is meant to be called from the GUI thread. Unless
// noted, each takes caMutex for its whole duration; the get... accessors and
// modelGeneration() do not, so that a caller already holding caMutex can use
// them (and a caller reading while the run may be stepping must hold it).
//
// The object lives in its own thread (so that signals leave from it) but runs
// no event loop there: call its slots directly, never through a queued
// connection. Connect its signals to receivers in the GUI thread with
// Qt::QueuedConnection explicitly; the signals are emitted both from the run
// loop and, by emitCurrentState/resetSimulation/setParameter/loadNewParameters,
// from the GUI thread with caMutex held, where an automatic connection would
// call the receiver directly and deadlock on caMutex.
//
// Refresh reports carry grid pointers into the model. A receiver may read them
// only with caMutex held or while the run loop waits for the viewer.
//
// Stale reports: a load of a new model, of a morphology (which reallocates the
// grids) or a failing real-event load frees grids whose pointers may still sit
// in queued reports. Every group of reports (a refresh, emitCurrentState)
// starts with reportGeneration(g). A receiver remembers g and, with caMutex
// held, compares it with modelGeneration(): when they differ, the grids of
// that group are gone and its update/resumeUpdate must be ignored.

#include "core/CAModel.h"
#include "core/Vent.h"

#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <climits>
#include <map>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(double **)

class SimThread : public QThread {
    Q_OBJECT

public:
    explicit SimThread(QObject *parent = nullptr);
    // Stops the run loop (waking it wherever it sleeps), waits for it, frees the model.
    ~SimThread() override;

    void setPaused(bool value);
    bool isPaused() const { return paused; }

    // Results: 1 success, 0 failure (the reason is in lastError()).
    int loadParameters(const QString &path);
    int loadNewParameters(const QString &path);
    int loadMorphology(const QString &path);
    int loadVents(const QString &path);
    int loadRealEvent(const QString &path);
    int loadEmissionRate(const QString &path);
    int loadConfiguration(const QString &path);
    int saveConfiguration(const QString &basePath);

    void resetSimulation();
    void emitCurrentState();
    void setParameter(const QString &name, double value);

    // No locking (see above).
    std::map<std::string, double> getParameters() const;
    double **getAltitude() const;
    double **getRealEvent() const;
    double getEmissionTime() const;
    std::vector<EmissionRate> getEmissionRates() const;
    std::vector<Vent> getVents() const;
    // The model itself, for inspection (tests, cell values); replaced by loads.
    const CAModel &getModel() const { return *model; }

    // New vents and emission records for the next step (CAModel::replaceVents).
    void setVentsAndEmissionRates(const std::vector<Vent> &vents,
                                  const std::vector<EmissionRate> &emissionRates);

    // Ends the run loop from any state (running, paused, waiting for the
    // viewer) and waits up to timeoutMs for the thread to finish; true when it
    // has. A stopped thread does not run again. Must not be called with
    // caMutex held.
    bool stop(unsigned long timeoutMs = ULONG_MAX);

    // The reason of the last failed load or save, empty after a success.
    QString lastError() const;

    // True once the model has its grids allocated and initialised (after a
    // successful configuration load, or the emission-rate load of the manual
    // chain). Until then the thread neither steps nor reports it. No locking.
    bool isModelComplete() const { return modelComplete; }
    // Counter of grid replacements; read with caMutex held.
    quint64 modelGeneration() const { return generation; }
    bool isResumeMode() const { return resumeMode; }

    // Threads that compute each step, CAModel::defaultStepThreads() unless
    // set; kept across model replacements. Results do not depend on it.
    void setStepThreads(int count);
    int stepThreads() const { return stepThreadCount; }

    // Real-time pause after each refresh, 500 ms by default (tests use 0).
    void setRefreshPause(int milliseconds);
    int refreshPause() const { return refreshPauseMs; }

public slots:
    // Simulated seconds between view refreshes; values below 1 count as 1.
    void stepToVisualize(int seconds);
    void mwait(int milliseconds);

signals:
    void resumeUpdate(double **grid, int ncols, int nrows, const char *substateName);
    void update(double **grid, int ncols, int nrows, const char *substateName);
    void endUpdate();
    void step(int seconds);
    void updateCARefreshParameters(int minimum, int maximum);
    // The step just taken reached a multiple of maximumSteps: the thread has
    // paused itself. Sent after the report of that step.
    void pausedByMaximumSteps();
    // First signal of every report group; see the note on stale reports.
    void reportGeneration(quint64 generation);

protected:
    void run() override;

private:
    void refresh(bool reachedMaximum);
    void sleepAfterRefresh();
    void replaceModel();
    void bumpGeneration();
    void initialiseModel();
    int loadConfigurationLocked(const QByteArray &path);
    void emitCurrentStateLocked();
    void emitRefreshRange();
    // Keeps lastFileError() of a failed core call (or the fallback text).
    int noteResult(int result, const QString &fallback);
    void wakeRunLoop();

    std::atomic<bool> paused{true};
    std::atomic<bool> stopRequested{false};
    bool resumeMode = false;
    int32_t refreshInterval = 1;
    std::map<std::string, std::string> configurationFiles;
    CAModel *model;

    std::atomic<bool> modelComplete{false};
    quint64 generation = 0;
    std::atomic<int> refreshPauseMs{500};
    std::atomic<int> stepThreadCount{CAModel::defaultStepThreads()};

    mutable QMutex errorMutex;
    QString lastErrorText;

    // Lets stop() cut the pause after a refresh short.
    QMutex sleepMutex;
    QWaitCondition sleepCondition;
};

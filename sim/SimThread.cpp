/*
 * Runs the lava-flow cellular automaton in its own thread. run() advances the owned model one step
 * at a time, and refresh() emits the temperature, thickness and solidified grids to the views,
 * while the loaders, setters and getters are called from other threads. caMutex guards the model
 * together with the paused, modelComplete and generation state; the run loop sleeps on
 * resumeCondition while paused or while the model is incomplete, and after each report it waits on
 * viewerUpdated. Morphology must be loaded before vents or a real event, and only an emission-rate
 * or configuration load initialises the model so that it can run.
 */
#include "sim/SimThread.h"

#include "core/AsciiGrid.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/ParametersFile.h"
#include "core/SubstateNames.h"
#include "core/VentsFile.h"
#include "sim/SyncObjects.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cmath>

namespace {

// Key in configurationFiles whose path resetSimulation() reloads in resume mode.
const char *const kParametersFileKey = "Parameters File";

// Truncation toward zero, kept inside int so that absurd clocks cannot overflow.
int toInt(double value)
{
    // NaN maps to 0 and values beyond int are clamped: 3.9 gives 3, -2.7 gives -2, 1e12 gives
    // INT_MAX.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// The system's local 8-bit encoding, so that paths outside Latin-1 still open.
QByteArray localPath(const QString &path)
{
    return QFile::encodeName(path);
}

void registerMetaTypes()
{
    // The lambda runs once per process, however many threads are constructed; the registrations
    // let these argument types pass through queued signal connections.
    static const bool registered = [] {
        qRegisterMetaType<double **>("double**");
        qRegisterMetaType<const char *>("const char*");
        qRegisterMetaType<quint64>("quint64");
        return true;
    }();
    (void)registered;
}

} // namespace

// The model is created here, before any call can reach it, and gets the current step-thread count.
SimThread::SimThread(QObject *parent) : QThread(parent), model(new CAModel)
{
    registerMetaTypes();
    model->setStepThreads(stepThreadCount);
    setObjectName(QStringLiteral("Sim"));
    // The object's thread affinity becomes the thread it represents.
    moveToThread(this);
}

SimThread::~SimThread()
{
    // The run is asked to end and waited for before its model is freed.
    stop();
    delete model;
}

bool SimThread::stop(unsigned long timeoutMs)
{
    // The flag is set before any wake, and each waiter tests it under the same mutex it waits on,
    // so none of the three waits can miss the stop.
    stopRequested = true;
    {
        SyncLocker lock(&pauseMutex);
        resumeCondition.wakeAll();
    }
    {
        SyncLocker lock(&caMutex);
        viewerUpdated.wakeAll();
    }
    {
        SyncLocker lock(&sleepMutex);
        sleepCondition.wakeAll();
    }
    // Called from the simulation thread itself, there is nothing to wait for, and the caller gets
    // false.
    if (QThread::currentThread() == this)
        return false;
    const bool finished = wait(timeoutMs);
    // Pairs with syncRelease(this) at the end of run(), and only once the thread has actually
    // finished.
    if (finished)
        syncAcquire(this);
    return finished;
}

void SimThread::run()
{
    while (!stopRequested) {
        // This first test is unlocked; the loop below repeats it under pauseMutex, and continue
        // sends control back to the stop check after any wake.
        if (paused || !modelComplete) {
            SyncLocker lock(&pauseMutex);
            while ((paused || !modelComplete) && !stopRequested)
                lock.wait(resumeCondition);
            continue;
        }

        bool reachedMaximum = false;
        {
            SyncLocker lock(&caMutex);
            // Tested again under caMutex, because a setPaused() or a load may have run since the
            // unlocked test.
            if (!paused && modelComplete) {
                model->currentStep += 1;
                model->transitionStep();
                // Status 1 of the step is hidden by status 4 once the emission
                // is over, so the limit is tested here directly.
                if (model->maximumSteps != 0 && model->currentStep % model->maximumSteps == 0) {
                    // The counter is tested modulo the limit, so a limit of 100 pauses at steps
                    // 100, 200 and so on, and 0 means no limit; the next loop iteration then
                    // sleeps on resumeCondition.
                    paused = true;
                    reachedMaximum = true;
                }
            }
        }
        // Called after caMutex is released; refresh() takes it again itself.
        refresh(reachedMaximum);
    }
    syncRelease(this);
}

// reachedMaximum: report the state even off the refresh interval, and although
// the thread has just paused, so that the views show where the automatic pause
// stopped; the pause is announced after that report.
void SimThread::refresh(bool reachedMaximum)
{
    const bool force = reachedMaximum;
    {
        SyncLocker lock(&caMutex);
        // A failed load may have replaced the model since the step.
        if (!modelComplete) {
            if (reachedMaximum)
                emit pausedByMaximumSteps();
            return;
        }
        const int seconds = toInt(model->elapsedTime);
        // Only steps whose whole simulated seconds are a multiple of refreshInterval are reported:
        // with an interval of 60, 119.5 s truncates to 119 and is skipped, while 120.2 s truncates
        // to 120 and is reported. stepToVisualize() keeps the interval at least 1.
        if (!force && seconds % refreshInterval != 0)
            return;
        // While paused and not forced, the grids are not sent again, but endUpdate is still
        // emitted and the wait below still happens.
        if (!paused || force) {
            emit reportGeneration(generation);
            emit step(seconds);
            emit update(model->temperature, model->ncols, model->nrows, substate::kLavaTemperature);
            emit update(model->thickness, model->ncols, model->nrows, substate::kLavaThickness);
            emit update(model->solidified, model->ncols, model->nrows, substate::kSolidifiedLava);
        }
        emit endUpdate();
        if (reachedMaximum)
            emit pausedByMaximumSteps();
        // stop() sets the flag before it takes caMutex to wake this wait, so
        // testing it here, under the same mutex, cannot miss the wake.
        if (!stopRequested)
            lock.wait(viewerUpdated);
    }
    // Runs after caMutex is released, so the optional pause does not hold the model.
    sleepAfterRefresh();
}

void SimThread::sleepAfterRefresh()
{
    // Read once, so a change made during the sleep applies from the next refresh; 0 or less skips
    // the sleep entirely.
    const int milliseconds = refreshPauseMs;
    if (milliseconds <= 0)
        return;
    // The deadline bounds the total sleep: an early wake re-waits only for the time left, and
    // stop() ends it at once.
    QDeadlineTimer deadline(milliseconds);
    SyncLocker lock(&sleepMutex);
    while (!stopRequested && !deadline.hasExpired())
        lock.wait(sleepCondition, deadline);
}

void SimThread::setStepThreads(int count)
{
    SyncLocker lock(&caMutex);
    // Stored so that replaceModel() gives each new model the same count; 0 or a negative count
    // becomes 1.
    stepThreadCount = count < 1 ? 1 : count;
    model->setStepThreads(stepThreadCount);
}

void SimThread::setRefreshPause(int milliseconds)
{
    // Negative values become 0, which sleepAfterRefresh() treats as no pause; the value is set
    // without a lock.
    refreshPauseMs = milliseconds < 0 ? 0 : milliseconds;
}

void SimThread::stepToVisualize(int seconds)
{
    SyncLocker lock(&caMutex);
    // The interval divides the simulated time; the GUI's lower bound,
    // (int)Pclock, is 0 when Pclock is below one second.
    refreshInterval = seconds < 1 ? 1 : seconds;
}

void SimThread::mwait(int milliseconds)
{
    // A zero or negative delay returns at once.
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void SimThread::setPaused(bool value)
{
    // Taken under caMutex, so a step in progress finishes first. Setting false does not wake a run
    // loop that is already waiting; wakeRunLoop() does that.
    SyncLocker lock(&caMutex);
    paused = value;
}

void SimThread::wakeRunLoop()
{
    SyncLocker lock(&pauseMutex);
    resumeCondition.wakeAll();
}

void SimThread::bumpGeneration()
{
    // Emitted with every reportGeneration, and incremented whenever the model or its grids are
    // replaced.
    ++generation;
}

void SimThread::replaceModel()
{
    // Its callers hold caMutex. The new model stays incomplete until initialiseModel() succeeds.
    delete model;
    model = new CAModel;
    model->setStepThreads(stepThreadCount);
    modelComplete = false;
    bumpGeneration();
}

void SimThread::initialiseModel()
{
    // Without grids the model cannot be initialised and stays out of the run loop.
    if (!model->hasGrids()) {
        modelComplete = false;
        return;
    }
    // A positive step means saved state was loaded, so the run resumes from it; otherwise it
    // starts fresh. resumeMode later decides how resetSimulation() and emitCurrentStateLocked()
    // behave.
    if (model->currentStep > 0) {
        resumeMode = true;
        model->initResume();
    } else {
        resumeMode = false;
        model->initFreshStart();
    }
    modelComplete = true;
}

int SimThread::noteResult(int result, const QString &fallback)
{
    SyncLocker lock(&errorMutex);
    // Non-zero means success and clears the text; on zero the file layer's message is preferred,
    // and the fallback is used only when that message is empty. The result is returned unchanged
    // so that callers can return it directly.
    if (result) {
        lastErrorText.clear();
    } else {
        const std::string &reason = lastFileError();
        lastErrorText = reason.empty() ? fallback : QString::fromLocal8Bit(reason.c_str());
    }
    return result;
}

QString SimThread::lastError() const
{
    SyncLocker lock(&errorMutex);
    return lastErrorText;
}

int SimThread::loadParameters(const QString &path)
{
    const QByteArray file = localPath(path);
    SyncLocker lock(&caMutex);
    // Parameters start a new model: the old one and all its grids are replaced, the run is paused,
    // and the model stays incomplete until an emission-rate load initialises it.
    paused = true;
    replaceModel();
    clearFileError();
    return noteResult(readParameters(file.constData(), *model),
                      QStringLiteral("Cannot read the parameters file %1").arg(path));
}

int SimThread::loadNewParameters(const QString &path)
{
    const QByteArray file = localPath(path);
    SyncLocker lock(&caMutex);
    paused = true;
    clearFileError();
    // Unlike loadParameters(), this keeps the current model and its grids; on success it sends the
    // clock range again and recomputes the rheology coefficients from the new values.
    const int result = readParameters(file.constData(), *model);
    if (result) {
        emitRefreshRange();
        model->computeRheologyCoefficients();
    }
    return noteResult(result, QStringLiteral("Cannot read the parameters file %1").arg(path));
}

int SimThread::loadMorphology(const QString &path)
{
    const QByteArray file = localPath(path);
    SyncLocker lock(&caMutex);
    // The grid pointers and sizes are kept to detect whether the read changed the grids, which can
    // happen even when it fails.
    double **const oldAltitude = model->altitude;
    double **const oldRealEvent = model->realEvent;
    const int oldCols = model->ncols;
    const int oldRows = model->nrows;
    clearFileError();
    const int result = readMorphology(file.constData(), *model);
    // New grids are neither initialised nor sized like the old window and
    // vents: the model waits for the emission-rate load to initialise it.
    if (result || model->altitude != oldAltitude || model->realEvent != oldRealEvent ||
        model->ncols != oldCols || model->nrows != oldRows) {
        modelComplete = false;
        bumpGeneration();
    }
    return noteResult(result, QStringLiteral("Cannot read the morphology file %1").arg(path));
}

int SimThread::loadVents(const QString &path)
{
    const QByteArray file = localPath(path);
    SyncLocker lock(&caMutex);
    clearFileError();
    // Refused before reading when no grids exist; the error text is set here, so noteResult needs
    // no fallback.
    if (!model->hasGrids()) {
        setFileError("No morphology is loaded: load the morphology before the vents.");
        return noteResult(0, QString());
    }
    return noteResult(readVents(file.constData(), *model),
                      QStringLiteral("Cannot read the vents file %1").arg(path));
}

int SimThread::loadRealEvent(const QString &path)
{
    const QByteArray file = localPath(path);
    SyncLocker lock(&caMutex);
    clearFileError();
    if (!model->hasGrids()) {
        setFileError("No morphology is loaded: load the morphology before the real event.");
        return noteResult(0, QString());
    }
    double **const oldRealEvent = model->realEvent;
    const int result = readRealEvent(file.constData(), *model);
    // Only replacing an existing real-event grid changes the generation; a first load does not.
    if (oldRealEvent && model->realEvent != oldRealEvent)
        bumpGeneration();
    return noteResult(result, QStringLiteral("Cannot read the real event file %1").arg(path));
}

int SimThread::loadEmissionRate(const QString &path)
{
    const QByteArray file = localPath(path);
    bool complete = false;
    int result = 0;
    {
        SyncLocker lock(&caMutex);
        clearFileError();
        // The read, the error record and the initialisation happen under one lock, so the run loop
        // never sees a half-loaded model.
        result = readEmissionRate(file.constData(), *model);
        noteResult(result, QStringLiteral("Cannot read the emission rate file %1").arg(path));
        // Initialised whatever the result, as the manual chain expects; a
        // model without grids cannot be, and stays incomplete.
        initialiseModel();
        complete = modelComplete;
    }
    // A run that was not paused slept only because the model was incomplete.
    if (complete)
        wakeRunLoop();
    return result;
}

int SimThread::loadConfigurationLocked(const QByteArray &path)
{
    // Cleared so that after the read it holds only the files of this configuration.
    loadedFiles.clear();
    paused = true;
    replaceModel();
    clearFileError();
    const int result = readConfiguration(path.constData(), *model);
    if (result) {
        // On success the recorded files become the set that resetSimulation() reloads; on failure
        // loadedFiles returns to the last good set.
        configurationFiles = loadedFiles;
        initialiseModel();
    } else {
        // The partly filled model stays but is never stepped or reported.
        loadedFiles = configurationFiles;
        modelComplete = false;
    }
    return noteResult(result,
                      QStringLiteral("Cannot read the configuration %1").arg(QFile::decodeName(path)));
}

int SimThread::loadConfiguration(const QString &path)
{
    const QByteArray file = localPath(path);
    SyncLocker lock(&caMutex);
    return loadConfigurationLocked(file);
}

int SimThread::saveConfiguration(const QString &basePath)
{
    const QByteArray file = localPath(basePath);
    SyncLocker lock(&caMutex);
    clearFileError();
    // An incomplete model is refused with its own message, and nothing is written.
    if (!modelComplete) {
        setFileError("No complete simulation is loaded: nothing to save.");
        return noteResult(0, QString());
    }
    return noteResult(writeConfiguration(file.constData(), *model),
                      QStringLiteral("Cannot write the configuration %1").arg(basePath));
}

void SimThread::resetSimulation()
{
    SyncLocker lock(&caMutex);
    // In resume mode a reset rereads the saved configuration through its parameters file and emits
    // the state again; without that entry it does nothing.
    if (resumeMode) {
        // Back to the saved step by reading its files again.
        const auto found = configurationFiles.find(kParametersFileKey);
        if (found == configurationFiles.end())
            return;
        const QByteArray path(found->second.c_str());
        loadConfigurationLocked(path);
        emitCurrentStateLocked();
        return;
    }
    if (!modelComplete)
        return;
    // A fresh run is reset in place, and then the clock range and step are sent; this path emits
    // no grids and no endUpdate.
    model->resetRun();
    emitRefreshRange();
    emit step(toInt(model->elapsedTime));
}

// Both bounds are truncated by toInt: a Pclock of 2.5 s gives 2 and 1800.
void SimThread::emitRefreshRange()
{
    // The window's refresh dial runs from one step to 720 steps.
    emit updateCARefreshParameters(toInt(model->Pclock), toInt(model->Pclock * 720));
}

void SimThread::emitCurrentState()
{
    SyncLocker lock(&caMutex);
    emitCurrentStateLocked();
}

void SimThread::emitCurrentStateLocked()
{
    // Nothing is emitted for an incomplete model.
    if (!modelComplete)
        return;
    emit reportGeneration(generation);
    emit step(toInt(model->elapsedTime));
    emitRefreshRange();
    const int ncols = model->ncols;
    const int nrows = model->nrows;
    // A resumed run sends its saved grids through resumeUpdate, plus the real event if there is
    // one; a fresh run sends only the real event, and without one it returns before endUpdate.
    if (resumeMode) {
        emit resumeUpdate(model->temperature, ncols, nrows, substate::kLavaTemperature);
        emit resumeUpdate(model->thickness, ncols, nrows, substate::kLavaThickness);
        emit resumeUpdate(model->solidified, ncols, nrows, substate::kSolidifiedLava);
        if (model->realEvent)
            emit update(model->realEvent, ncols, nrows, substate::kRealEvent);
    } else {
        if (!model->realEvent)
            return;
        emit update(model->realEvent, ncols, nrows, substate::kRealEvent);
    }
    emit endUpdate();
}

void SimThread::setParameter(const QString &name, double value)
{
    SyncLocker lock(&caMutex);
    const ModelParameter *parameter = findParameter(name.toStdString());
    // Unknown names and parameters that are not physical are ignored without an error.
    if (!parameter || !parameter->isPhysical())
        return;
    // number points to a double member of the model, so the value is written straight into the
    // named field.
    model->*parameter->number = value;
    // The effect decides the follow-up: a clock change sends the refresh range again, and a
    // rheology change recomputes the coefficients.
    switch (parameter->effect) {
    case ParameterEffect::Clock:
        emitRefreshRange();
        break;
    case ParameterEffect::Rheology:
        model->computeRheologyCoefficients();
        break;
    case ParameterEffect::None:
        break;
    }
}

std::map<std::string, double> SimThread::getParameters() const
{
    // These getters take no lock; the vector getters return copies, and the grid getters return
    // raw pointers into the current model.
    return parametersMap(*model);
}

double **SimThread::getAltitude() const
{
    return model->altitude;
}

double **SimThread::getRealEvent() const
{
    return model->realEvent;
}

double SimThread::getEmissionTime() const
{
    return model->emissionTime;
}

std::vector<EmissionRate> SimThread::getEmissionRates() const
{
    return model->emissionRates;
}

std::vector<Vent> SimThread::getVents() const
{
    return model->vents;
}

void SimThread::setVentsAndEmissionRates(const std::vector<Vent> &vents,
                                         const std::vector<EmissionRate> &emissionRates)
{
    SyncLocker lock(&caMutex);
    // Done under caMutex, so the replacement does not overlap a step.
    model->replaceVents(vents, emissionRates);
}

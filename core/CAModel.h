#pragma once

// The lava-flow cellular automaton: its whole state lives in CAModel.
// Plain C++ with no GUI or rendering dependency, so that the same model runs in
// the desktop application, the headless runner, benchmarks and fuzzers.

#include "core/BinghamStep.h"
#include "core/CellBox.h"
#include "core/GridFrame.h"
#include "core/Vent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Neighbourhood order: 0 the cell, 1 N, 2 W, 3 E, 4 S, 5 NW, 6 SW, 7 SE, 8 NE.
// Indices above 4 are diagonal.
constexpr int kNeighbourCount = 9;
constexpr int kNeighbourDCol[kNeighbourCount] = {0, 0, -1, 1, 0, -1, -1, 1, 1};
constexpr int kNeighbourDRow[kNeighbourCount] = {0, -1, 0, 0, 1, -1, 1, 1, -1};

// MIN and PROP move a fraction of a cell's lava per step; BINGHAM moves the
// flux of a shallow viscoplastic layer per second, in sub-steps
// (BinghamStep.cpp).
enum OutflowAlgorithm : int32_t { kAlgorithmMin = 0, kAlgorithmProp = 1, kAlgorithmBingham = 2 };

// Acceleration of gravity (m s^-2) of the BINGHAM flux.
constexpr double kGravity = 9.81;

// Marks of borderMask. Lava on a marked cell leaves the simulation at the end
// of every step (clearBorderCells) and is counted in volumeRemoved: the rim
// cells are those on the grid's edge or beside a no-data cell, and no-data
// cells (negative altitude) hold no lava, heat or rock at all. Both kinds are
// left out of the heat and cooling passes.
enum BorderMark : unsigned char { kInteriorCell = 0, kRimCell = 1, kNoDataCell = 2 };

// Status returned by transitionStep.
enum StepStatus : int {
    kStepContinue = 0,
    kStepMaximumReached = 1, // currentStep is a multiple of maximumSteps
    kStepEmissionOver = 4,   // every emission sequence has ended
};

// Per-thread scratch and the worker pool of the step (TransitionStep.cpp).
struct StepWorkspace;
struct StepWorkspaceDeleter {
    void operator()(StepWorkspace *workspace) const;
};

class CAModel {
public:
    CAModel();
    ~CAModel();
    CAModel(const CAModel &) = delete;
    CAModel &operator=(const CAModel &) = delete;

    // Lifecycle.
    // A given altitude grid (ncols x nrows, from allocDoubleGrid) is taken
    // over as `altitude` instead of a new one, so that a loaded morphology is
    // never held twice.
    void allocateGrids(double **adoptedAltitude = nullptr);
    void freeGrids();
    // A fresh start empties the lava and restores the terrain; a reset also
    // removes the rock. Both clear only stateBox, so they cost what the last
    // flow reached, not the grid. A resume walks stateBox for the lava a
    // loaded state holds.
    void initFreshStart();
    void initResume();
    void resetRun();

    // The cells whose lava, heat, rock or altitude may differ from those of a
    // fresh load: every cell a run's window has reached (and its ring) since
    // the last reset, and the cells a loaded state holds values in. A new
    // size leaves it empty.
    CellBox stateBox;
    // For code that writes the terrain or the lava grids directly rather than
    // through the files and the step: the next initialisation or reset then
    // treats every cell as changed, once.
    void markWholeGridChanged();

    // Marks the cells through which lava leaves the simulated area (kRimCell)
    // and the no-data cells (kNoDataCell). Only sets marks; the mask is zeroed
    // when grids are allocated.
    void computeBorderMask(unsigned char **mask, double **altitudeGrid);

    // Rheology: log10 of a quantity as a straight line in temperature through
    // its values at PTsol and PTvent.
    void logLinearCoefficients(double valueAtSol, double valueAtVent, double &intercept, double &slope) const;
    static double logLinearValue(double intercept, double slope, double temperature);
    // Every pair: relaxation rate, critical thickness, then BINGHAM's
    // viscosity and yield strength (0 at every temperature, a Newtonian
    // lava, unless both of its end values are positive).
    void computeRheologyCoefficients();

    // Gives the model new vents and emission records between steps (the
    // vents editor, vents added or removed on the map). Each vent takes the
    // rates of its id's record; the emission lasts as long as the longest
    // record; the window takes in every vent, so that a vent away from the
    // lava emits and its lava flows from the next step on.
    void replaceVents(std::vector<Vent> newVents, std::vector<EmissionRate> newRates);

    void growWindow(int col, int row);
    void neighbourCoordinates(int col, int row, int32_t out[kNeighbourCount][2]) const;

    // One step of Pclock simulated seconds; the caller increments currentStep first.
    int transitionStep();

    // The passes of a step, for callers that drive them one by one;
    // transitionStep runs them fused over columns and gives the same result,
    // bit for bit, as this sequence:
    //   injectEmission, windowToGrowthBounds, computeHeat, distributeOutflows,
    //   windowToGrowthBounds, coolAndSolidify, stopStatus, copyNextToCurrent,
    //   clearBorderCells, then elapsedTime += Pclock.
    // Each works over the active window as it stands.
    void injectEmission();
    void windowToGrowthBounds();
    void computeHeat();
    void distributeOutflows();
    void outflowsMin(int col, int row, double out[kNeighbourCount]);
    void outflowsProp(int col, int row, double out[kNeighbourCount]);
    void coolAndSolidify();
    int stopStatus() const;
    void copyNextToCurrent();
    void clearBorderCells();

    // Threads that compute a step, the caller included (at least 1). The
    // results are the same, bit for bit, whatever the count. The pool and its
    // buffers are made here and by the initialisations, never during a step.
    void setStepThreads(int count);
    int stepThreads() const { return stepThreadCount; }
    // Runs job(context, thread) once on each thread of the step (the caller
    // as thread 0; only the caller when the pool is not made yet) and returns
    // when all have finished, so that work done between steps over the
    // window (FlowFootprint) keeps the step's share of the processors.
    void runOnStepThreads(void (*job)(void *context, int thread), void *context) const;
    // min(4, hardware threads): what the runner and the simulation thread use.
    static int defaultStepThreads();
    // Windows (widened by the ring that can receive lava) of fewer cells than
    // this run on the calling thread alone: waking the pool would cost more.
    long long parallelMinCells = 16384;
    // Columns a thread takes at least at a time in a parallel step: each chunk
    // computes the outflows of the two columns beside it once more.
    int parallelMinChunkColumns = 16;

    // Lava at rest is only cooled: a cell that could not give, in a
    // neighbourhood that has not changed since, is not evaluated again
    // (TransitionStep.cpp proves that this changes no bit). Off, every lava
    // cell is evaluated every step, with the same results.
    bool skipRestingCells = true;
    // The certificates of every cell are void from the next step on: for
    // code that writes the lava or the terrain outside the step.
    void forgetRestingCells()
    {
        restValidFrom = restClock + 1;
        quietColumns.clear();
        lavaMoved = true;
    }
    // Steps since the model was made that visited only the cells holding
    // something, because no vent emitted and no lava could move.
    int64_t quietSteps = 0;

    bool hasGrids() const { return altitude != nullptr; }
    bool cellInGrid(int col, int row) const { return col >= 0 && row >= 0 && col < ncols && row < nrows; }

    int32_t currentStep = 0;
    double elapsedTime = 0;
    int32_t ncols = 0;
    int32_t nrows = 0;
    // Where the grids lie: set with the terrain (readMorphology, a DEM's
    // import), carried into every grid saved and every map made from them.
    GridFrame frame;
    int32_t activeMinCol = 0, activeMaxCol = 0, activeMinRow = 0, activeMaxRow = 0;
    int32_t maximumSteps = 0;
    double stoppingThreshold = 0;
    int32_t refreshingStep = 0;
    double thicknessVisualThreshold = 0;
    double Pclock = 0;
    double cellSize = 0;
    double cellArea = 0;
    double PTsol = 0;
    double PTvent = 0;
    double PrTsol = 0, PrTvent = 0;
    double rLogIntercept = 0, rLogSlope = 0;
    double PhcTsol = 0, PhcTvent = 0;
    double hcLogIntercept = 0, hcLogSlope = 0;
    double Pcool = 0;
    double Prho = 0;
    double Pepsilon = 0;
    double Psigma = 0;
    double Pcv = 0;
    int32_t algorithm = kAlgorithmMin;
    // BINGHAM only: viscosity (Pa s) and yield strength (Pa) at PTsol and at
    // PTvent, exponential in temperature between them; the fraction of the
    // lava's surface that radiates at its temperature; the fraction of the
    // stability limit each sub-step takes.
    double PmuTsol = 0, PmuTvent = 0;
    double muLogIntercept = 0, muLogSlope = 0;
    double PtauTsol = 0, PtauTvent = 0;
    double tauLogIntercept = 0, tauLogSlope = 0;
    double Pfrad = 0;
    double substepFactor = 0;

    double **altitude = nullptr;
    double **altitudeNext = nullptr;
    double **thickness = nullptr;
    double **thicknessNext = nullptr;
    double **temperature = nullptr;
    double **temperatureNext = nullptr;
    double **initialAltitude = nullptr;
    int32_t **ventsMap = nullptr;
    double **realEvent = nullptr;
    unsigned char **borderMask = nullptr;
    double **solidified = nullptr;
    // The step's record of lava at rest, read and written by MIN and PROP
    // only. changedAt: the step (restClock) in which the cell's thickness or
    // altitude last changed. restSince: the step in which the cell was last
    // found unable to give, 0 for none; restHc: its critical thickness then,
    // rounded up to a float.
    int32_t **changedAt = nullptr;
    int32_t **restSince = nullptr;
    float **restHc = nullptr;
    int32_t restClock = 0;
    int32_t restValidFrom = 1;

    uint32_t emissionTime = 0;
    std::vector<EmissionRate> emissionRates;
    std::vector<Vent> vents;
    int32_t neighbours[kNeighbourCount][2] = {};

    int32_t growMinCol = 0, growMaxCol = 0, growMinRow = 0, growMaxRow = 0;
    double emissionDuration = 0;
    double sqrt2;

    // Lava volume (cubic grid units) that left the grid through border cells,
    // and that the vents emitted, since the last initialisation or reset.
    double volumeRemoved = 0;
    double volumeEmitted = 0;
    // BINGHAM: sub-steps taken since the last initialisation or reset, and
    // those of them cut short by the cap on sub-steps per step (their
    // results are not converged in the sub-step).
    int64_t substepsTaken = 0;
    int64_t substepsCapped = 0;

private:
    void prepareStepWorkspace();
    void sweepOneThread(int c0, int c1, int r0, int r1);
    void sweepParallel(int c0, int c1, int r0, int r1);
    void coolRing(int c0, int c1, int r0, int r1, int colFrom, int colTo, StepWorkspace &ws);
    void copyRing(int c0, int c1, int r0, int r1);
    void resetWindow();
    void addVentsToWindow();
    void rebuildBorderCellList(double **altitudeGrid);
    void clearNoDataCells();
    void computeEmissionDuration();
    void clearStateBox(bool keepRock);
    void mirrorAltitudeOverWindow();

    // altitudeNext holds the altitude only inside this box, which the step
    // keeps one cell wider than the window: a cell outside it is never read,
    // so a large terrain is not copied before lava reaches it.
    CellBox mirroredBox;
    // The border mask was computed from the current terrain.
    bool borderMaskCurrent = false;

    // The cells lava can leave through, as (col, row) in column order: rim cells and the
    // no-data cells beside a cell with data (only those can receive lava).
    // Clearing them costs only these cells rather than a whole-grid pass.
    std::vector<int32_t> borderCells;

    // What a certificate of rest was made under, besides the grids: a change
    // of either voids them all.
    double restCellSize = 0;
    int32_t restAlgorithm = -1;
    bool restSkipping = false;
    void checkRestingCellsCurrent();
    bool quietStep();
    // Whether the last step sent any lava (or was not a MIN or PROP step).
    bool lavaMoved = true;
    // The quiet steps' cells: per column of quietBox (the window when they
    // were listed), the first and last row that hold something.
    CellBox quietBox;
    std::vector<int32_t> quietColumns;

    int stepThreadCount = 1;
    std::unique_ptr<StepWorkspace, StepWorkspaceDeleter> workspace;
    std::unique_ptr<BinghamScratch, BinghamScratchDeleter> binghamScratch;
};

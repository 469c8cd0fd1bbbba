#pragma once

#include <string>

class CAModel;

// Volumes (cubic map units), coverage and reach of a model's current state.
// A cell is covered when it holds lava or solidified lava; no-data cells
// (negative altitude) lie outside the map and count for nothing.
struct LavaCensus {
    double volumeOnGrid = 0;
    double volumeSolidified = 0;
    long long coveredCells = 0;
    double maxThickness = 0;        // fluid lava only
    double maxDepositThickness = 0; // fluid plus solidified lava
    double coveredArea = 0;         // square map units
    // The largest distance from a covered cell's centre to the centre of its
    // nearest vent cell, in map units; 0 without vents or lava. The nearest
    // vent, because with several vents each flow is measured from its own
    // source: a cell beside one vent is not a long flow from another.
    double runout = 0;
};

LavaCensus takeCensus(const CAModel &model);

// sqrt(|R and S| / |R or S|): R the cells where the real event is > 0, S the
// covered cells. 1 when both are empty (nothing observed, nothing simulated).
double fitnessE1(const CAModel &model);

struct RunSummary {
    long long steps = 0;
    double simulatedSeconds = 0;
    double wallSeconds = 0;
    double cellStepsPerSecond = 0;
    double volumeEmitted = 0;
    double volumeOnGrid = 0;
    double volumeSolidified = 0;
    double volumeRemoved = 0;
    double massBalanceError = 0;
    long long coveredCells = 0;
    double maxThickness = 0;
    double maxDepositThickness = 0;
    double coveredArea = 0;
    double runout = 0;
    bool hasRealEvent = false;
    double e1 = 0;
    int finalStep = 0;
    double finalTime = 0;
    double peakMemoryBytes = 0; // the process's peak resident memory so far
    // BINGHAM only: the sub-steps of the run, and those cut short by the cap
    // on sub-steps per step (their results are not converged).
    bool bingham = false;
    long long substeps = 0;
    long long substepsCapped = 0;
};

// Fills the summary of a run that started from `start` and ended in the
// model's present state. Emitted and removed volumes are those of the run;
// the balance compares them with the change of lava on the grid.
RunSummary summarise(const CAModel &model, const LavaCensus &start, long long steps, double simulatedSeconds,
                     double wallSeconds, double cellsVisited);

// "key=value" lines, or one JSON object, both ending with a line end.
std::string formatSummary(const RunSummary &summary, bool json);

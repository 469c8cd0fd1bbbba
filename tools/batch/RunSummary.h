#pragma once

#include <string>

class CAModel;

// Volumes (cubic grid units) and coverage of a model's current state.
struct LavaCensus {
    double volumeOnGrid = 0;
    double volumeSolidified = 0;
    long long coveredCells = 0; // lava or solidified lava
    double maxThickness = 0;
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
    bool hasRealEvent = false;
    double e1 = 0;
    int finalStep = 0;
    double finalTime = 0;
};

// Fills the summary of a run that started from `start` and ended in the
// model's present state. Emitted and removed volumes are those of the run;
// the balance compares them with the change of lava on the grid.
RunSummary summarise(const CAModel &model, const LavaCensus &start, long long steps,
                     double simulatedSeconds, double wallSeconds, double cellsVisited);

// "key=value" lines, or one JSON object, both ending with a line end.
std::string formatSummary(const RunSummary &summary, bool json);

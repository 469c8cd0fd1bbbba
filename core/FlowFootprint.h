#pragma once

// What a run leaves behind beyond its last state, for hazard maps: the
// largest lava thickness each cell held and the simulated time lava first
// reached it. Kept beside the model by whoever wants it (the runner with
// --geotiff); the step itself knows nothing of it.

#include "core/CellBox.h"

#include <vector>

class CAModel;

class FlowFootprint {
public:
    // Arrival time of a cell that lava never reached.
    static constexpr double kNeverReached = -1;

    FlowFootprint() = default;
    ~FlowFootprint();
    FlowFootprint(const FlowFootprint &) = delete;
    FlowFootprint &operator=(const FlowFootprint &) = delete;

    // Sizes the products to the model and takes its present state as the
    // start, over the cells a loaded state holds values in (the model's
    // stateBox): the rest of the grid is not touched. A cell covered now, by
    // lava or by solidified lava, gets the present time as its arrival: for a
    // resumed run the real arrival came before the resume and is not known.
    // A footprint used again clears only what its last run wrote.
    void start(const CAModel &model);

    // Takes the state after a step. The caller calls it after every step and
    // changes neither the lava nor the vents between steps: it looks only
    // where the lava of the previous step and the vents can reach, inside the
    // model's active window, so that its cost follows the flow rather than
    // the grid, and on the step's threads. A cell is reached when it holds
    // lava, or solidified lava it did not hold at the start (lava can arrive
    // and solidify within one step); its arrival time is the simulated time
    // at the end of that step. The result is the same on any thread count.
    void record(const CAModel &model);

    bool started() const { return maxThickness_ != nullptr; }
    int ncols() const { return ncols_; }
    int nrows() const { return nrows_; }
    // Column grids like the model's (grid[col][row], row 0 north).
    double **maxThickness() const { return maxThickness_; }
    // Every cell's arrival time. The cells the flow never came near are
    // filled with kNeverReached on the first call after a run, in one pass
    // over the grid: callers that look only near the flow use
    // arrivalTimeNearFlow instead.
    double **arrivalTime() const;
    // Arrival times that hold only inside nearFlow(), which holds the model's
    // window since the last record.
    double **arrivalTimeNearFlow() const { return arrivalTime_; }
    const CellBox &nearFlow() const { return prepared_; }

private:
    void release();
    // Widens prepared_ to `box`: its new cells hold no lava yet.
    void prepare(const CellBox &box) const;
    void addLavaRows(int col, int minRow, int maxRow);
    // The rows of a column a step can have covered, within the window's rows.
    void rowsToLook(int col, int windowMinRow, int windowMaxRow, int &from, int &to) const;
    void recordColumns(const CAModel &model, int firstCol, int lastCol);
    struct RecordJob;
    static void recordJob(void *context, int thread);

    int ncols_ = 0;
    int nrows_ = 0;
    double **maxThickness_ = nullptr;
    double **arrivalTime_ = nullptr;
    // Where the two grids hold the footprint; outside, both hold zeros and
    // stand for "never reached". Widened by arrivalTime(), hence mutable.
    mutable CellBox prepared_;
    // Per column, the rows between which lava has been seen (or a vent
    // stands); empty as min > max.
    std::vector<int> lavaMinRow_;
    std::vector<int> lavaMaxRow_;
    // Per column, the rows the present record looks at.
    std::vector<int> rowsFrom_;
    std::vector<int> rowsTo_;
};

#include "core/FlowFootprint.h"

#include "core/CAModel.h"
#include "core/Grid.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int kDoublesPerLine = 8;
// Columns a thread takes at a time in a parallel record.
constexpr int kChunkColumns = 8;

} // namespace

FlowFootprint::~FlowFootprint()
{
    release();
}

void FlowFootprint::release()
{
    freeGrid(maxThickness_, ncols_);
    freeGrid(arrivalTime_, ncols_);
    maxThickness_ = arrivalTime_ = nullptr;
    ncols_ = nrows_ = 0;
    lavaMinRow_.clear();
    lavaMaxRow_.clear();
    rowsFrom_.clear();
    rowsTo_.clear();
}

void FlowFootprint::addLavaRows(int col, int minRow, int maxRow)
{
    lavaMinRow_[size_t(col)] = std::min(lavaMinRow_[size_t(col)], minRow);
    lavaMaxRow_[size_t(col)] = std::max(lavaMaxRow_[size_t(col)], maxRow);
}

void FlowFootprint::prepare(const CellBox &box) const
{
    if (prepared_.contains(box))
        return;
    const CellBox old = prepared_;
    CellBox grown = old;
    grown.include(box);
    auto never = [&](int c, int from, int to) {
        for (int r = from; r <= to; ++r)
            arrivalTime_[c][r] = kNeverReached;
    };
    for (int c = grown.minCol; c <= grown.maxCol; ++c) {
        if (old.empty() || c < old.minCol || c > old.maxCol) {
            never(c, grown.minRow, grown.maxRow);
            continue;
        }
        never(c, grown.minRow, old.minRow - 1);
        never(c, old.maxRow + 1, grown.maxRow);
    }
    prepared_ = grown;
}

double **FlowFootprint::arrivalTime() const
{
    if (arrivalTime_)
        prepare(CellBox::whole(ncols_, nrows_));
    return arrivalTime_;
}

void FlowFootprint::start(const CAModel &model)
{
    if (ncols_ != model.ncols || nrows_ != model.nrows || !maxThickness_) {
        release();
        if (!model.hasGrids())
            return;
        ncols_ = model.ncols;
        nrows_ = model.nrows;
        maxThickness_ = allocDoubleGrid(ncols_, nrows_);
        arrivalTime_ = allocDoubleGrid(ncols_, nrows_);
    } else if (!prepared_.empty()) {
        const CellBox &b = prepared_;
        zeroGridBox(maxThickness_, b.minCol, b.maxCol, b.minRow, b.maxRow);
        zeroGridBox(arrivalTime_, b.minCol, b.maxCol, b.minRow, b.maxRow);
    }
    prepared_ = CellBox();
    lavaMinRow_.assign(size_t(ncols_), nrows_);
    lavaMaxRow_.assign(size_t(ncols_), -1);
    rowsFrom_.assign(size_t(ncols_), 0);
    rowsTo_.assign(size_t(ncols_), -1);
    // Outside stateBox nothing is covered: those cells start as never reached.
    const CellBox box = model.stateBox.widened(0, ncols_, nrows_);
    const double now = model.elapsedTime;
    for (int c = box.minCol; c <= box.maxCol; ++c) {
        const double *thickness = model.thickness[c];
        const double *solidified = model.solidified[c];
        double *maximum = maxThickness_[c];
        double *arrival = arrivalTime_[c];
        for (int r = box.minRow; r <= box.maxRow; ++r) {
            maximum[r] = std::max(thickness[r], 0.0);
            arrival[r] = thickness[r] > 0 || solidified[r] > 0 ? now : kNeverReached;
            if (thickness[r] > 0)
                addLavaRows(c, r, r);
        }
    }
    prepared_ = box;
    // A vent's lava spreads to its neighbours in the step it is emitted.
    for (const Vent &vent : model.vents)
        if (model.cellInGrid(vent.col, vent.row))
            addLavaRows(vent.col, vent.row, vent.row);
}

void FlowFootprint::rowsToLook(int col, int windowMinRow, int windowMaxRow, int &from, int &to) const
{
    from = nrows_;
    to = -1;
    for (int k = std::max(col - 1, 0); k <= std::min(col + 1, ncols_ - 1); ++k) {
        from = std::min(from, lavaMinRow_[size_t(k)]);
        to = std::max(to, lavaMaxRow_[size_t(k)]);
    }
    from = std::max(from - 1, windowMinRow);
    to = std::min(to + 1, windowMaxRow);
}

struct FlowFootprint::RecordJob {
    FlowFootprint *footprint;
    const CAModel *model;
    int lastCol;
    std::atomic<int> nextCol;
};

void FlowFootprint::recordJob(void *context, int)
{
    RecordJob &job = *static_cast<RecordJob *>(context);
    for (;;) {
        const int first = job.nextCol.fetch_add(kChunkColumns);
        if (first > job.lastCol)
            return;
        job.footprint->recordColumns(*job.model, first, std::min(first + kChunkColumns - 1, job.lastCol));
    }
}

void FlowFootprint::record(const CAModel &model)
{
    if (!maxThickness_ || model.ncols != ncols_ || model.nrows != nrows_)
        return;
    const int c0 = std::max(model.activeMinCol, 0);
    const int c1 = std::min(model.activeMaxCol, ncols_ - 1);
    const int r0 = std::max(model.activeMinRow, 0);
    const int r1 = std::min(model.activeMaxRow, nrows_ - 1);
    if (c0 <= c1 && r0 <= r1) {
        CellBox window;
        window.include(c0, r0);
        window.include(c1, r1);
        prepare(window);
    }
    // Lava moves one cell per step: every cell a step can cover lies within
    // one cell of lava before it, or of a vent. Each column is therefore
    // looked at only over the rows its neighbours held lava in, widened by
    // one, and a window that is mostly empty (a long flow running across the
    // grid) costs little more than the flow itself. The rows are settled for
    // every column before any column takes the step's lava, so that columns
    // can then be taken in any order, on any thread, with the same result.
    long long cells = 0;
    for (int c = c0; c <= c1; ++c) {
        int from = 0, to = -1;
        rowsToLook(c, r0, r1, from, to);
        rowsFrom_[size_t(c)] = from;
        rowsTo_[size_t(c)] = to;
        cells += std::max(0, to - from + 1);
    }
    if (cells < model.parallelMinCells || model.stepThreads() < 2) {
        recordColumns(model, c0, c1);
        return;
    }
    RecordJob job{this, &model, c1, {c0}};
    model.runOnStepThreads(recordJob, &job);
}

void FlowFootprint::recordColumns(const CAModel &model, int firstCol, int lastCol)
{
    const double now = model.elapsedTime;
    for (int c = firstCol; c <= lastCol; ++c) {
        // The next column's stretch is fetched while this one is looked at:
        // stretches are short and far apart in memory, too short for the
        // processor to see them coming.
        if (c < lastCol) {
            for (int r = rowsFrom_[size_t(c) + 1]; r <= rowsTo_[size_t(c) + 1]; r += kDoublesPerLine) {
                __builtin_prefetch(model.thickness[c + 1] + r);
                __builtin_prefetch(model.solidified[c + 1] + r);
                __builtin_prefetch(maxThickness_[c + 1] + r, 1);
            }
        }
        const double *thickness = model.thickness[c];
        const double *solidified = model.solidified[c];
        double *maximum = maxThickness_[c];
        double *arrival = arrivalTime_[c];
        int lavaMin = nrows_, lavaMax = -1;
        for (int r = rowsFrom_[size_t(c)]; r <= rowsTo_[size_t(c)]; ++r) {
            const double h = thickness[r];
            if (h > 0) {
                // Without branches: whether the lava grew is a coin toss per
                // cell. A cell that held lava before has its arrival already.
                const double previous = maximum[r];
                maximum[r] = std::max(previous, h);
                if (!(previous > 0) && arrival[r] < 0)
                    arrival[r] = now;
                lavaMin = std::min(lavaMin, r);
                lavaMax = r;
            } else if (solidified[r] > 0 && arrival[r] < 0) {
                arrival[r] = now; // lava that solidified within the step it arrived
            }
        }
        if (lavaMax >= 0)
            addLavaRows(c, lavaMin, lavaMax);
    }
}

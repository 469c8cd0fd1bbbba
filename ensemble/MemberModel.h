#pragma once

// One worker thread's automaton. It copies the terrain and the parameters of
// the loaded configuration once, then runs member after member in the same
// grids: a member's start is a fresh start of that terrain, with the member's
// own parameters, vents and emission.

#include "core/CAModel.h"
#include "core/FlowFootprint.h"
#include "core/Vent.h"
#include "ensemble/MemberResult.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ensemble {

struct MemberSetup {
    // Physical parameters by file key, over the configuration's values.
    std::vector<std::pair<std::string, double>> parameters;
    std::vector<Vent> vents; // cells and ids; their rates come from emissionRates
    uint32_t emissionTime = 0;
    std::vector<EmissionRate> emissionRates;
    double coolingSeconds = 0; // run on after the emission ends
    int64_t maxSteps = 0;      // 0 for no cap
    // Added to the terrain's cells with data for this member alone (col *
    // nrows + row); a cell never goes below 0, which would make it no-data.
    const std::vector<double> *terrainOffsets = nullptr;
};

struct MemberOutcome {
    MemberStatus status = MemberStatus::Ok;
    std::string message;
    int64_t steps = 0;
    double emittedVolume = 0; // m3
    double area = 0;          // m2 reached by lava
    double runout = 0;        // m from the nearest vent to the farthest reached cell
    double maxThickness = 0;  // m, the thickest deposit at the end
    MemberFootprint footprint;
};

class MemberModel {
public:
    // `base` is a loaded configuration; it must outlive this object and not
    // change while members run (several threads read its terrain).
    explicit MemberModel(const CAModel &base);

    // Runs one member to its end: the emission's end plus the cooling time,
    // the step cap, or the moment no lava is left fluid after the emission.
    // Returns false, with `outcome` meaningless, when `stop` was raised first.
    bool run(const MemberSetup &setup, const std::atomic<bool> &stop, MemberOutcome &outcome);

    const CAModel &model() const { return model_; }

private:
    bool prepare(const MemberSetup &setup, MemberOutcome &outcome);
    // The base terrain, plus the member's offsets when it has any.
    void setTerrain(const std::vector<double> *offsets);
    bool lavaLeft() const;
    void collect(MemberOutcome &outcome) const;

    const CAModel &base_;
    CAModel model_;
    FlowFootprint footprint_;
    bool terrainChanged_ = false; // the terrain holds the last member's offsets
};

} // namespace ensemble

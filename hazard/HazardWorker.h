#pragma once

// A worker thread of a hazard study: member i's draws turned into a run of
// the automaton on the thread's own model, and its row of the members table.

#include "ensemble/EnsembleEngine.h"
#include "ensemble/MemberModel.h"
#include "hazard/HazardSpec.h"
#include "hazard/VentPlacement.h"

#include <string>
#include <vector>

class CAModel;

namespace hazard {

// The names of MemberResult::values of a hazard member, in order: the vent
// and every drawn value, then what the run gave.
std::vector<std::string> memberColumns(const HazardSpec &spec);

class HazardWorker : public ensemble::Worker {
public:
    HazardWorker(const HazardSpec &spec, const std::vector<CandidateVent> &vents, const CAModel &base);
    bool run(const ensemble::Ticket &ticket, const std::atomic<bool> &stop,
             ensemble::MemberResult &result) override;

private:
    const HazardSpec &spec_;
    const std::vector<CandidateVent> &vents_;
    const CAModel &base_; // the terrain, for its size
    ensemble::MemberModel model_;
};

} // namespace hazard

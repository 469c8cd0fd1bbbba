#pragma once

// Rank 0's side of a hazard study: hands out the members not finished yet in
// id order, keeps every result, and writes the checkpoint and the maps
// (partial ones at each checkpoint, the final ones at the end) into the
// output folder.

#include "ensemble/EnsembleEngine.h"
#include "ensemble/StudyIdentity.h"
#include "hazard/HazardOutputs.h"
#include "hazard/HazardPictures.h"
#include "hazard/HazardSpec.h"
#include "hazard/StudyTerrain.h"
#include "hazard/VentPlacement.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hazard {

class HazardStudy : public ensemble::Coordinator {
public:
    HazardStudy(const HazardSpec &spec, const std::vector<CandidateVent> &vents, const StudyTerrain &terrain,
                double **altitude, const std::string &folder, const ensemble::StudyIdentity &identity);

    std::string checkpointPath() const;
    // Takes the finished members of the folder's checkpoint.
    bool resume(std::string &error);
    int64_t resumedMembers() const { return resumed_; }

    Next next(ensemble::Ticket &ticket) override;
    void accept(ensemble::MemberResult &&result) override;
    // The checkpoint, then the partial maps and tables.
    bool checkpoint(std::string &error) override;
    // The checkpoint alone (at the end, of every member).
    bool saveCheckpoint(std::string &error) const;
    int64_t finishedMembers() const override { return int64_t(results_.size()); }
    int64_t totalMembers() const override { return total_; }

    // None are drawn until given (see makeHazardPictures).
    void setPictures(std::unique_ptr<HazardPictures> pictures) { pictures_ = std::move(pictures); }
    void setRunDescription(int processes, int threads);
    // Every output file: in partial/ until `complete` (every member in),
    // under the final names then. `stopped`, when given, is asked between
    // files: the write ends early with an error once it says yes. Fails, with
    // members.csv and summary.json written, when every member failed.
    bool writeOutputs(bool complete, std::string &error, const std::function<bool()> &stopped = nullptr);
    const HazardSummary &summary() const { return summary_; }

private:
    // Members that failed, vents all of whose members did and, once every
    // member is in, vents with fewer members than the study file asks, in words.
    std::vector<std::string> warnings(bool complete) const;

    const HazardSpec &spec_;
    const std::vector<CandidateVent> &vents_;
    const StudyTerrain &terrain_;
    double **altitude_;
    std::string folder_;
    ensemble::StudyIdentity identity_;
    int64_t total_;
    int64_t nextId_ = 0;
    int64_t resumed_ = 0;
    std::map<int64_t, ensemble::MemberResult> results_;
    std::unique_ptr<HazardPictures> pictures_ = std::make_unique<HazardPictures>();
    HazardSummary summary_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace hazard

#include "hazard/HazardStudy.h"

#include "ensemble/Checkpoint.h"
#include "ensemble/ResultsTable.h"
#include "hazard/HazardWorker.h"

#include <filesystem>

namespace hazard {

HazardStudy::HazardStudy(const HazardSpec &spec, const std::vector<PlacedVent> &vents,
                         const StudyTerrain &terrain, double **altitude, const std::string &folder,
                         const ensemble::StudyIdentity &identity)
    : spec_(spec), vents_(vents), terrain_(terrain), altitude_(altitude), folder_(folder),
      identity_(identity), total_(memberCount(spec, vents.size()))
{
    summary_.spec = spec.specPath;
    summary_.configuration = spec.demPath.empty() ? spec.configuration : spec.demPath;
    summary_.members = total_;
    summary_.vents = int(vents.size());
    summary_.seed = spec.seed;
}

std::string HazardStudy::checkpointPath() const
{
    return (std::filesystem::path(folder_) / "checkpoint.bin").string();
}

bool HazardStudy::resume(std::string &error)
{
    if (!ensemble::readCheckpoint(checkpointPath(), identity_, results_, error))
        return false;
    for (const auto &entry : results_) {
        if (entry.first < 0 || entry.first >= total_) {
            results_.clear();
            error = checkpointPath() + ": the checkpoint holds members this study does not have";
            return false;
        }
    }
    resumed_ = int64_t(results_.size());
    return true;
}

ensemble::Coordinator::Next HazardStudy::next(ensemble::Ticket &ticket)
{
    while (nextId_ < total_ && results_.count(nextId_))
        ++nextId_;
    if (nextId_ >= total_)
        return Next::Done;
    ticket = ensemble::Ticket();
    ticket.id = nextId_++;
    return Next::Ticket;
}

void HazardStudy::accept(ensemble::MemberResult &&result)
{
    const int64_t id = result.id;
    results_[id] = std::move(result);
}

bool HazardStudy::checkpoint(std::string &error)
{
    return saveCheckpoint(error) && writeOutputs(false, error);
}

bool HazardStudy::saveCheckpoint(std::string &error) const
{
    return ensemble::writeCheckpoint(checkpointPath(), identity_, results_, error);
}

void HazardStudy::setRunDescription(int processes, int threads)
{
    summary_.processes = processes;
    summary_.threads = threads;
}

bool HazardStudy::writeOutputs(bool complete, std::string &error)
{
    const HazardGrids grids =
        combineMembers(spec_, vents_, results_, altitude_, terrain_.header.ncols, terrain_.header.nrows);
    summary_.complete = complete;
    summary_.finished = int64_t(results_.size());
    summary_.failed = summary_.capped = 0;
    for (const auto &entry : results_) {
        summary_.failed += entry.second.status == ensemble::MemberStatus::Failed;
        summary_.capped += entry.second.status == ensemble::MemberStatus::Capped;
    }
    summary_.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const int64_t ranHere = summary_.finished - resumed_;
    summary_.membersPerHour = summary_.wallSeconds > 0 ? double(ranHere) * 3600.0 / summary_.wallSeconds : 0;

    const std::filesystem::path folder(folder_);
    summary_.files.clear();
    if (!writeHazardGeoTiffs(folder_, terrain_.header, terrain_.projection, spec_.thresholds, grids, error))
        return false;
    summary_.files.push_back("probability.tif");
    summary_.files.push_back("mean_thickness.tif");
    for (double threshold : spec_.thresholds)
        summary_.files.push_back(exceedanceFileName(threshold));
    summary_.files.push_back("arrival_time_p50.tif");
    if (!ensemble::writeResultsCsv((folder / "members.csv").string(), memberColumns(spec_), results_, error))
        return false;
    summary_.files.push_back("members.csv");
    if (picture_) {
        if (!picture_((folder / "probability.png").string(), grids, error))
            return false;
        summary_.files.push_back("probability.png");
    }
    summary_.files.push_back("summary.json");
    return writeSummaryJson((folder / "summary.json").string(), summary_, error);
}

} // namespace hazard

/*
 * Coordinates a hazard study on one process: the constructor fixes the member count, resume loads
 * finished members from the folder's checkpoint, next hands out the ids that results_ lacks in
 * ascending order, and accept files each result under its id. results_ is the state they share:
 * next skips what it holds, warnings and writeOutputs read it, and both checkpoint writes save it.
 * writeOutputs turns that map into the GeoTIFFs, the picture, members.csv and summary.json.
 */
#include "hazard/HazardStudy.h"

#include "ensemble/Checkpoint.h"
#include "ensemble/ResultsTable.h"
#include "ensemble/StudyFolder.h"
#include "gis/CsvTable.h"
#include "hazard/HazardWorker.h"
#include "hazard/MemberDraws.h"

#include <filesystem>

namespace hazard {

// spec, vents and terrain are held by reference, so they must outlive the study. total_ comes from
// memberCount: for example, 50 members per vent at 4 vents gives 200.
HazardStudy::HazardStudy(const HazardSpec &spec, const std::vector<CandidateVent> &vents,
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
    // On a failed read the error comes from readCheckpoint, and resumed_ is left unchanged.
    if (!ensemble::readCheckpoint(checkpointPath(), identity_, results_, error))
        return false;
    for (const auto &entry : results_) {
        // An id outside 0 to total_ - 1 means the checkpoint was made for a different member
        // count, so none of its members are kept.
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
    // Skips ids already finished, such as those from a resumed checkpoint; nextId_ only grows, so
    // this object hands out each id at most once.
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
    // The checkpoint is written first, and a failure there stops before any partial outputs are
    // written.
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

std::vector<std::string> HazardStudy::warnings(bool complete) const
{
    std::vector<std::string> said;
    const ensemble::MemberResult *firstFailed = nullptr;
    std::vector<int64_t> members(vents_.size(), 0), failed(vents_.size(), 0);
    for (const auto &[id, result] : results_) {
        const bool failure = result.status == ensemble::MemberStatus::Failed;
        if (failure && !firstFailed)
            firstFailed = &result;
        // A failed member holds its vent's index like any other.
        const double vent = result.values.empty() ? -1 : result.values[0];
        // values[0] is the vent index, the first column of memberColumns. A row with no values, or
        // an index outside the vents, counts toward no vent.
        if (vent >= 0 && vent < double(vents_.size())) {
            ++members[size_t(vent)];
            failed[size_t(vent)] += failure;
        }
    }
    const auto ventText = [&](size_t v) {
        return "vent " + std::to_string(v) + " at (" + gis::formatNumber(vents_[v].x) + ", " +
               gis::formatNumber(vents_[v].y) + ")";
    };
    // firstFailed is the failure with the lowest id, because results_ iterates in id order; its
    // message stands for all the failures.
    if (firstFailed) {
        int64_t failures = 0;
        for (int64_t count : failed)
            failures += count;
        said.push_back(std::to_string(failures) + " of " + std::to_string(results_.size()) +
                       " members failed and are left out of the maps (member " +
                       std::to_string(firstFailed->id) + ": " + firstFailed->message +
                       "; members.csv lists them)");
        for (size_t v = 0; v < vents_.size(); ++v) {
            if (members[v] > 0 && failed[v] == members[v])
                said.push_back(ventText(v) + ": all " + std::to_string(members[v]) +
                               " of its members failed, so the maps leave it out and share its weight "
                               "among the other vents");
        }
    }
    // Counted only at the end: a partial study has few members everywhere.
    if (!complete || spec_.minMembersPerVent <= 0)
        return said;
    size_t fewVents = 0, fewest = 0;
    for (size_t v = 0; v < vents_.size(); ++v) {
        // Only members that did not fail count here: a vent with 12 members, 4 of them failed, has
        // 8, which is short of the default 10.
        const int64_t counted = members[v] - failed[v];
        // A vent that cannot be drawn is not part of the study.
        if (!(vents_[v].weight > 0) || counted >= spec_.minMembersPerVent)
            continue;
        // The first short vent sets fewest. A later one replaces it only if its count is strictly
        // lower, so a tie keeps the lower index.
        if (fewVents++ == 0 || counted < members[fewest] - failed[fewest])
            fewest = v;
    }
    if (fewVents > 0)
        said.push_back(std::to_string(fewVents) + " of " + std::to_string(vents_.size()) +
                       " vents have fewer than " + std::to_string(spec_.minMembersPerVent) +
                       " members that did not fail (the fewest: " + ventText(fewest) + ", " +
                       std::to_string(members[fewest] - failed[fewest]) +
                       "): their probabilities rest on few runs; add members, or set min_members_per_vent");
    return said;
}

bool HazardStudy::writeOutputs(bool complete, std::string &error, const std::function<bool()> &stopped)
{
    std::string folderText;
    if (!ensemble::resultsFolder(folder_, complete, folderText, error))
        return false;
    const std::filesystem::path folder(folderText);
    summary_.complete = complete;
    summary_.finished = int64_t(results_.size());
    // The counts are rebuilt from results_ on every call, so a partial write followed by the final
    // one counts nothing twice.
    summary_.failed = summary_.capped = 0;
    for (const auto &entry : results_) {
        summary_.failed += entry.second.status == ensemble::MemberStatus::Failed;
        summary_.capped += entry.second.status == ensemble::MemberStatus::Capped;
    }
    summary_.warnings = warnings(complete);
    summary_.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const int64_t ranHere = summary_.finished - resumed_;
    // Counts only the members run since start: 300 finished with 100 resumed over 7200 s gives 200
    // x 3600 / 7200 = 100 members per hour.
    summary_.membersPerHour = summary_.wallSeconds > 0 ? double(ranHere) * 3600.0 / summary_.wallSeconds : 0;
    summary_.files.clear();

    // Maps of zeros would read as "no hazard": a study with no member to
    // show leaves only the table that says why.
    const bool nothingToMap = summary_.finished > 0 && summary_.failed == summary_.finished;
    // When no member has finished at all, nothingToMap is false and the maps are still combined
    // and written.
    if (!nothingToMap) {
        const HazardGrids grids = combineMembers(spec_, vents_, results_, altitude_,
                                                 terrain_.frame.header.ncols, terrain_.frame.header.nrows);
        if (!writeHazardGeoTiffs(folder.string(), terrain_.frame.header, terrain_.frame.projection,
                                 spec_.thresholds, grids, error, stopped))
            return false;
        summary_.maxStderr = grids.maxStderr;
        summary_.membersForStderr002 = grids.membersForStderr002;
        summary_.splitHalfMaxDifference = grids.splitHalfMaxDifference;
        summary_.splitHalfMeanDifference = grids.splitHalfMeanDifference;
        summary_.files.push_back("probability.tif");
        summary_.files.push_back("probability_stderr.tif");
        summary_.files.push_back("mean_thickness.tif");
        for (double threshold : spec_.thresholds)
            summary_.files.push_back(exceedanceFileName(threshold));
        summary_.files.push_back("arrival_time_p50.tif");
        // Besides being passed to the GeoTIFF writer, a stop request is checked here, before the
        // pictures start.
        if (stopped && stopped()) {
            error = folder.string() + ": stopped before the pictures were drawn";
            return false;
        }
        if (!pictures_->write(folder, spec_, terrain_, altitude_, vents_, grids, summary_.files, error))
            return false;
    }
    // members.csv is written even when nothing is mapped, because it lists which members failed
    // and why.
    if (!ensemble::writeResultsCsv((folder / "members.csv").string(), memberColumns(spec_), results_, error))
        return false;
    summary_.files.push_back("members.csv");
    summary_.files.push_back("summary.json");
    if (!writeSummaryJson((folder / "summary.json").string(), summary_, error))
        return false;
    // The partial folder is removed only once every final file has been written.
    if (complete)
        ensemble::removePartialResults(folder_);
    if (nothingToMap && complete) {
        // warnings.front() is the failed-members line, because firstFailed is set whenever every
        // finished member failed.
        error = "every one of the " + std::to_string(summary_.finished) +
                " members failed, so no map is written (" + summary_.warnings.front() + ")";
        return false;
    }
    return true;
}

} // namespace hazard

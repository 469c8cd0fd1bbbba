/*
 * Runs one hazard study from its spec to its outputs. The spec, terrain, parameter use, an
 * optional --extent and the vent placement are checked in turn, and the first failure returns
 * program.fail's status of 1 before the engine starts. Only rank 0 builds the HazardStudy, which
 * coordinates the members, owns the checkpoint and writes the outputs; the other ranks run the
 * engine with a null coordinator and return followerStatus. Every rank builds its workers from the
 * same spec, vents and base model. After the engine, rank 0 saves a final checkpoint, writes the
 * outputs, prints the summary or the JSON, and lets finish choose the exit status.
 */
#include "tools/hazard/HazardProgram.h"

#include "core/CAModel.h"
#include "core/NumberText.h"
#include "ensemble/Checkpoint.h"
#include "ensemble/EnsembleProgress.h"
#include "ensemble/StudyCommand.h"
#include "hazard/HazardIdentity.h"
#include "hazard/HazardPictures.h"
#include "hazard/HazardSpec.h"
#include "hazard/HazardStudy.h"
#include "hazard/HazardWorker.h"
#include "hazard/StudyTerrain.h"
#include "hazard/VentPlacement.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Prints to stdout; the suffixes follow the counts, so 1 process and 4 threads read "1 process x 4
// threads".
void printSummary(const hazard::HazardSummary &summary)
{
    std::printf("members: %lld of %lld (%lld failed, %lld capped)\n", (long long)summary.finished,
                (long long)summary.members, (long long)summary.failed, (long long)summary.capped);
    std::printf("vents: %d\nrun on: %d process%s x %d thread%s\n", summary.vents, summary.processes,
                summary.processes == 1 ? "" : "es", summary.threads, summary.threads == 1 ? "" : "s");
    std::printf("wall time: %s s (%s members per hour)\n", formatFixed(summary.wallSeconds, 1).c_str(),
                formatFixed(summary.membersPerHour, 0).c_str());
}

} // namespace

int runHazardStudy(study::StudyProgram &program, const study::StudyOptions &options)
{
    hazard::HazardSpec spec;
    std::string error;
    if (!hazard::readHazardSpec(options.spec, spec, error, options.pathsFrom))
        return program.fail(error);
    CAModel base;
    hazard::StudyTerrain terrain;
    if (!hazard::loadStudyTerrain(spec, base, terrain, error))
        return program.fail(error);
    if (!hazard::checkParametersUsed(spec, base.algorithm, error))
        return program.fail(error);
    // The window is only checked and then dropped, so an --extent that does not fit the terrain's
    // header fails before any member runs, its message prefixed with the option's name.
    if (CellWindow window;
        options.extent && !extentWindow(terrain.frame.header, *options.extent, window, error))
        return program.fail("--extent: " + error);
    std::vector<hazard::CandidateVent> vents;
    if (!hazard::placeVents(spec, terrain.frame.header, base.initialAltitude, vents, error))
        return program.fail(error);

    // A checkpoint written for other inputs is refused, naming the one that changed.
    ensemble::StudyIdentity identity;
    if (!hazard::hazardIdentity(spec, identity, error))
        return program.fail(error);

    // Stays null on ranks other than 0, which hand the engine a null coordinator and never touch
    // the study below the followerStatus return.
    std::unique_ptr<hazard::HazardStudy> study;
    // Progress lines are written only by rank 0, and only without --quiet.
    ensemble::EnsembleProgress progress(stderr, !options.quiet && program.leads(), "members",
                                        options.progressSeconds);
    if (program.leads()) {
        study = std::make_unique<hazard::HazardStudy>(spec, vents, terrain, base.initialAltitude, options.out,
                                                      identity);
        if (!program.prepareFolder(study->checkpointPath(), error))
            return program.fail(error);
        if (options.resume) {
            if (!study->resume(error))
                return program.fail(error);
            // Members already in the checkpoint count as done, so the progress count starts where
            // the earlier job stopped.
            progress.setAlreadyDone(study->resumedMembers());
        }
        study->setRunDescription(program.transport().size(), program.threads());
        study->setPictures(hazard::makeHazardPictures(options.extent));
    }

    // The engine calls this factory for its workers on every rank; each HazardWorker is made from
    // the spec, the vents and the base model read above.
    ensemble::EngineEnd end = program.run(
        [&]() -> std::unique_ptr<ensemble::Worker> {
            return std::make_unique<hazard::HazardWorker>(spec, vents, base);
        },
        study.get(), progress, error);
    if (!program.leads())
        return program.followerStatus(end, error);

    progress.finish(study->finishedMembers(), study->totalMembers());
    // The final checkpoint lets --resume rewrite the outputs without a run,
    // and keeps a finished study from being started afresh over its folder.
    if (end == ensemble::EngineEnd::Finished && study->saveCheckpoint(error) &&
        program.writeFinal([&](const auto &stopped) { return study->writeOutputs(true, error, stopped); },
                           end, error)) {
        // With --json the summary.json just written is echoed to stdout; otherwise the plain
        // summary is printed unless --quiet.
        if (options.json)
            std::fputs(
                ensemble::fileText((std::filesystem::path(options.out) / "summary.json").string()).c_str(),
                stdout);
        else if (!options.quiet)
            printSummary(study->summary());
    }
    // The study's warnings are said whatever the end, so they also appear after a failed or
    // stopped run.
    program.warn(study->summary().warnings);
    return program.finish(end, error, study->finishedMembers(), study->totalMembers());
}

/*
 * Runs a hazard study or a calibration inside the calling process through the same program code as
 * the command-line tools, and leaves the process's SIGINT and SIGTERM handlers as it found them.
 * runStudy picks the program texts for the kind, starts the program in-process, runs the matching
 * study, then copies out its exit status and failure line.
 */
#include "python/PythonStudies.h"

#include "tools/calibrate/CalibrationProgram.h"
#include "tools/hazard/HazardProgram.h"

#include <csignal>

namespace python {

namespace {

// The interpreter's handlers, put back however the study ends.
class SavedStopHandlers {
public:
    SavedStopHandlers()
    {
        // A null new action makes sigaction only read the installed handler into the saved struct,
        // changing nothing.
        sigaction(SIGINT, nullptr, &interrupt_);
        sigaction(SIGTERM, nullptr, &terminate_);
    }
    ~SavedStopHandlers()
    {
        sigaction(SIGINT, &interrupt_, nullptr);
        sigaction(SIGTERM, &terminate_, nullptr);
    }
    SavedStopHandlers(const SavedStopHandlers &) = delete;
    SavedStopHandlers &operator=(const SavedStopHandlers &) = delete;

private:
    struct sigaction interrupt_ = {};
    struct sigaction terminate_ = {};
};

} // namespace

StudyEnd runStudy(StudyKind kind, const study::StudyOptions &options)
{
    // Built before startInProcess, so the handlers restored on return, or on unwinding from an
    // exception, are the ones in place before the study.
    const SavedStopHandlers saved;
    const bool hazard = kind == StudyKind::Hazard;
    study::StudyProgram program(hazard
                                    ? study::StudyTexts{"qorvel-hazard", "study", "members", "", ""}
                                    : study::StudyTexts{"qorvel-calibrate", "calibration", "runs", "", ""});
    program.startInProcess(options);
    StudyEnd end;
    end.status = hazard ? runHazardStudy(program, options) : runCalibrationStudy(program, options);
    end.failure = program.failure();
    return end;
}

} // namespace python

#pragma once

// Hazard studies and calibrations run inside the interpreter's process by the
// programs' own code (tools/hazard, tools/calibrate), on one process.

#include "tools/study/StudyProgram.h"

#include <string>

namespace python {

enum class StudyKind { Hazard, Calibration };

struct StudyEnd {
    int status = 0;      // the program's exit status: 0, 1, 130 (SIGINT), 143 (SIGTERM)
    std::string failure; // the one line of a failed study
};

// Runs the study with the process's SIGINT and SIGTERM turned into the
// study's stop (a checkpoint, then the end), and gives them back after.
StudyEnd runStudy(StudyKind kind, const study::StudyOptions &options);

} // namespace python

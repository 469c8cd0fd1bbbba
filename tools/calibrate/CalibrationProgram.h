#pragma once

// The calibration of a SPEC on a started study program: read and checked, run
// on the engine, its outputs written. qorvel-calibrate calls it over its command
// line, the Python module inside the interpreter's process.

#include "tools/study/StudyProgram.h"

// The exit status the program returns: 0, 1 for bad input or a failure
// (program.failure() holds the line), 130/143 when a stop signal ended it.
int runCalibrationStudy(study::StudyProgram &program, const study::StudyOptions &options);

#pragma once

// A calibration's identity: its SPEC's meaning and the bytes of the
// configuration's files and of the mapped flow it is scored against.

#include "calibration/CalibrationSpec.h"
#include "ensemble/StudyIdentity.h"

namespace calibration {

// Call after the configuration is loaded. False with one line when a file cannot be read.
bool calibrationIdentity(const CalibrationSpec &spec, ensemble::StudyIdentity &identity, std::string &error);

} // namespace calibration

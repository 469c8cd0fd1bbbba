#pragma once

// A worker thread of a calibration: a parameter set run on the thread's own
// model and scored against the mapped flow.

#include "calibration/CalibrationSpec.h"
#include "ensemble/EnsembleEngine.h"
#include "ensemble/MemberModel.h"

#include <string>
#include <vector>

class CAModel;

namespace calibration {

// A run's ticket payload: its phase (0 for the Latin hypercube, j for the
// j-th local refinement), then the fitted values in the study file's order.
// The run's values repeat the payload, then its score, the area its lava
// covered (m2), the volume emitted (m3), its steps and its runout (m). The
// runout came last, after the others, so that the runs of an older
// checkpoint are the first columns of today's.
std::vector<std::string> runColumns(const CalibrationSpec &spec);
// Where the score sits among a run's values.
size_t scoreColumn(const CalibrationSpec &spec);
// Where the emitted volume sits among a run's values.
size_t emittedVolumeColumn(const CalibrationSpec &spec);
// Where the runout sits among a run's values.
size_t runoutColumn(const CalibrationSpec &spec);

class CalibrationWorker : public ensemble::Worker {
public:
    CalibrationWorker(const CalibrationSpec &spec, const CAModel &base,
                      const std::vector<float> &realThickness);
    bool run(const ensemble::Ticket &ticket, const std::atomic<bool> &stop,
             ensemble::MemberResult &result) override;

private:
    const CalibrationSpec &spec_;
    const CAModel &base_;
    const std::vector<float> &real_;
    ensemble::MemberModel model_;
};

} // namespace calibration

// qorvel-calibrate: parameters fitted to a mapped lava flow, by a search of
// many runs on the threads of one machine or, under mpirun or srun, on the
// processes of a cluster.

#include "tools/calibrate/CalibrationProgram.h"
#include "tools/study/StudyProgram.h"

namespace {

const char *const kFooter =
    "The SPEC (JSON) names the configuration and the mapped flow (its real event), the parameters to\n"
    "fit with their ranges, the objective (e1 or e2), the number of runs and a seed; see\n"
    "doc/calibration-spec.md. DIR receives best.cfg (with its companions: qorvel-batch DIR/best.cfg\n"
    "runs it), runs.csv, accepted.csv (the runs within accept_within of the best score), summary.json\n"
    "(with their intervals), fit.png, convergence.png and checkpoint.bin, which --resume continues\n"
    "from.\n"
    "\n"
    "Across processes: mpirun -np N qorvel-calibrate SPEC --out DIR (or srun).\n"
    "\n"
    "Exit status: 0 success, 1 bad input or a failure, 2 usage error, 130/143 stopped by\n"
    "SIGINT/SIGTERM after a checkpoint.";

} // namespace

int main(int argc, char **argv)
{
    study::StudyProgram program({"qorvel-calibrate", "calibration", "runs", "the calibration, a JSON file",
                                 "the folder of the results and checkpoint"});
    CLI::App app("Fits a configuration's parameters to a mapped lava flow.", "qorvel-calibrate");
    app.footer(kFooter);
    study::StudyOptions options;
    if (const int status = program.start(argc, argv, app, options); status >= 0)
        return status;
    return runCalibrationStudy(program, options);
}

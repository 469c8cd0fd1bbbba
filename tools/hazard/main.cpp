// qorvel-hazard: a probabilistic hazard map from an ensemble of runs over the
// candidate vents and eruption scenarios of a study, on the threads of one
// machine or, under mpirun or srun, on the processes of a cluster.

#include "tools/hazard/HazardProgram.h"
#include "tools/study/StudyProgram.h"

namespace {

const char *const kFooter =
    "The SPEC (JSON) names the configuration or DEM, the candidate vents, the members, the eruption\n"
    "scenario and parameter distributions and a seed; see doc/hazard-spec.md. DIR receives\n"
    "probability.tif, mean_thickness.tif, exceedance_<T>m.tif, arrival_time_p50.tif, members.csv,\n"
    "summary.json, probability.png and checkpoint.bin, which --resume continues from.\n"
    "\n"
    "Across processes: mpirun -np N qorvel-hazard SPEC --out DIR (or srun); every process runs\n"
    "--threads members at a time.\n"
    "\n"
    "Exit status: 0 success, 1 bad input or a failure, 2 usage error, 130/143 stopped by\n"
    "SIGINT/SIGTERM after a checkpoint.";

} // namespace

int main(int argc, char **argv)
{
    study::StudyProgram program({"qorvel-hazard", "study", "members", "the study, a JSON file",
                                 "the folder of the maps, tables and checkpoint"});
    CLI::App app("Probabilistic lava-flow hazard maps from an ensemble of runs.", "qorvel-hazard");
    app.footer(kFooter);
    study::StudyOptions options;
    if (const int status = program.start(argc, argv, app, options); status >= 0)
        return status;
    return runHazardStudy(program, options);
}

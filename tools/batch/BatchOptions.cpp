#include "tools/batch/BatchOptions.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool parseCount(const char *text, long long &value)
{
    const char *end = text + std::strlen(text);
    auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && value >= 0;
}

bool parsePositiveSeconds(const char *text, double &value)
{
    const char *end = text + std::strlen(text);
    auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value) && value > 0;
}

} // namespace

const char *batchUsage()
{
    return "Usage: qorvel-batch CONFIG [options]\n"
           "\n"
           "Runs a lava-flow simulation without a display.\n"
           "CONFIG is a configuration file (NAME_000000000000.cfg) or its base name NAME.\n"
           "A configuration saved at a later step resumes from that step.\n"
           "\n"
           "Options:\n"
           "  --steps N             run N steps\n"
           "  --until-emission-end  run until every vent has stopped emitting (default)\n"
           "  --save BASE           write the final state as BASE_<step>.cfg and its grids\n"
           "  --save-every SECONDS  also save each time the simulated time passes a multiple\n"
           "                        of SECONDS (needs --save)\n"
           "  --real-event FILE     compare the result with this observed lava grid\n"
           "  --json                print the summary as one JSON object\n"
           "  --quiet               no progress output\n"
           "  --help                show this text\n"
           "\n"
           "The summary gives steps, simulated_seconds, wall_seconds, cell_steps_per_second,\n"
           "volume_emitted, volume_on_grid, volume_solidified, volume_removed,\n"
           "mass_balance_error, covered_cells, max_thickness and, with a real event, e1.\n"
           "Volumes are in cubic grid units; volume_emitted and volume_removed count this run.\n"
           "\n"
           "Exit status: 0 success, 1 bad input or failed save, 2 usage error,\n"
           "130 interrupted (Ctrl-C), 143 terminated; an interrupted run still saves.\n";
}

bool parseBatchOptions(int argc, const char *const *argv, BatchOptions &options, std::string &error)
{
    bool untilEmissionEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        auto needValue = [&]() {
            if (!hasValue)
                error = "option " + arg + " needs a value";
            return hasValue;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        } else if (arg == "--steps") {
            if (!needValue())
                return false;
            if (!parseCount(argv[++i], options.steps)) {
                error = "--steps needs a whole number >= 0, not \"" + std::string(argv[i]) + "\"";
                return false;
            }
        } else if (arg == "--until-emission-end") {
            untilEmissionEnd = true;
        } else if (arg == "--save") {
            if (!needValue())
                return false;
            options.saveBase = argv[++i];
        } else if (arg == "--save-every") {
            if (!needValue())
                return false;
            if (!parsePositiveSeconds(argv[++i], options.saveEverySeconds)) {
                error = "--save-every needs a number of seconds > 0, not \"" + std::string(argv[i]) + "\"";
                return false;
            }
        } else if (arg == "--real-event") {
            if (!needValue())
                return false;
            options.realEventFile = argv[++i];
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (options.config.empty()) {
            options.config = arg;
        } else {
            error = "more than one configuration given (\"" + options.config + "\" and \"" + arg + "\")";
            return false;
        }
    }
    if (options.config.empty()) {
        error = "no configuration given";
        return false;
    }
    if (untilEmissionEnd && options.steps >= 0) {
        error = "--steps and --until-emission-end exclude each other";
        return false;
    }
    if (options.saveEverySeconds > 0 && options.saveBase.empty()) {
        error = "--save-every needs --save BASE";
        return false;
    }
    return true;
}

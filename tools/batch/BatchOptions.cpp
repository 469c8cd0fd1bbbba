/*
 * Turns the batch runner's command line into a BatchOptions and returns the usage text it answers
 * to. parseBatchOptions walks the arguments once, checking each value as it is taken by the
 * helpers above it, which accept a number only when std::from_chars consumes the whole text. After
 * the loop it checks the options that need one another, so their order on the command line does
 * not matter. On false, error holds a message naming the bad argument; options may already be
 * partly filled.
 */
#include "tools/batch/BatchOptions.h"

#include "core/TextUtil.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// A whole number of 0 or more with nothing around it: "12abc", "+5", " 5" and an empty string all
// fail, as does a value too big for long long. "-3" parses but is refused by the sign test.
bool parseCount(const char *text, long long &value)
{
    const char *end = text + std::strlen(text);
    auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && value >= 0;
}

// The text must be one finite number above zero, so "inf", "nan", "0" and "-2" fail, while "1e3"
// gives 1000.
bool parsePositiveSeconds(const char *text, double &value)
{
    const char *end = text + std::strlen(text);
    auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value) && value > 0;
}

// "WxH" with both sides in the range a Theora frame and a render window take.
bool parseSize(const std::string &text, int &width, int &height)
{
    // The first 'x' splits the sides: "800x600" gives 800 and 600. "800X600" has no lower-case x
    // and fails, and "16x16x16" fails because the height's parse stops at the second 'x' instead
    // of the end.
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    const char *begin = text.c_str();
    const char *end = begin + text.size();
    auto w = std::from_chars(begin, begin + x, width);
    auto h = std::from_chars(begin + x + 1, end, height);
    return w.ec == std::errc() && w.ptr == begin + x && h.ec == std::errc() && h.ptr == end && width >= 16 &&
           height >= 16 && width <= 8192 && height <= 8192;
}

} // namespace

// The returned text is a string literal, so it lives for the whole program and the caller must not
// free it.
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
           "  --save-every SECONDS  also save (and write GeoTIFFs) each time the simulated\n"
           "                        time passes a multiple of SECONDS (needs --save or\n"
           "                        --geotiff)\n"
           "  --save-precision 2|exact\n"
           "                        grid values with two decimals (default), or with every\n"
           "                        digit needed to resume exactly as an uninterrupted run\n"
           "                        (parameters and emission rates too; needs --save)\n"
           "  --real-event FILE     compare the result with this observed lava grid (an\n"
           "                        ASCII grid, or any raster GDAL reads, such as a GeoTIFF)\n"
           "  --geotiff DIR         write Cloud-Optimized GeoTIFFs of the final state into\n"
           "                        DIR/<step>/ (12-digit step): thickness, temperature,\n"
           "                        solidified, max_thickness, arrival_time (seconds) and\n"
           "                        inundation (1 where lava or rock covers the cell),\n"
           "                        referenced like the morphology and its .prj\n"
           "  --movie FILE.ogv      record the view as an Ogg/Theora movie (10 frames per\n"
           "                        second of movie), rendered offscreen\n"
           "  --movie-every SECONDS a frame each time the simulated time passes a multiple\n"
           "                        of SECONDS (default: a frame after every step); the\n"
           "                        final state always ends the movie\n"
           "  --view 3d|2d          the 3D view (default) or the 2D map of the lava\n"
           "                        temperature, as the desktop application shows them\n"
           "  --size WxH            picture size in pixels, 16 to 8192 (default 800x600,\n"
           "                        1600x1200 for --map)\n"
           "  --snapshot FILE       write a picture of the final state (.bmp or .png)\n"
           "  --map FILE.png        write a report map of the final state: the deposit\n"
           "                        (lava and solidified lava) over the shaded terrain with\n"
           "                        contour lines, vents, coordinates, scale bar and legend;\n"
           "                        needs no display; it shows the lava and the vents with\n"
           "                        a margin\n"
           "  --extent XMIN,YMIN,XMAX,YMAX\n"
           "                        the part of the terrain the map shows, in map\n"
           "                        coordinates (needs --map); lava beyond it stays in\n"
           "                        the run\n"
           "  --threads N           compute each step on N threads (default: up to 4, one\n"
           "                        per processor); results do not depend on N\n"
           "  --json                print the summary as one JSON object\n"
           "  --quiet               no progress output\n"
           "  --help                show this text\n"
           "\n"
           "The summary (units for a grid in metres; map units otherwise):\n"
           "  steps, final_step; simulated_seconds, wall_seconds, final_time (s);\n"
           "  cell_steps_per_second; volume_emitted, volume_on_grid, volume_solidified,\n"
           "  volume_removed (m3; emitted and removed count this run); mass_balance_error\n"
           "  (fraction of volume_emitted); covered_cells and area_m2 (m2) with lava or\n"
           "  rock; max_thickness (m, fluid lava), max_deposit_thickness (m, lava plus\n"
           "  rock); runout_m (m, farthest covered cell from its nearest vent);\n"
           "  peak_memory_bytes (the process's peak resident memory); with a real event,\n"
           "  e1 (0 to 1).\n"
           "\n"
           "A resumed run does not know when lava reached the cells it covered before the\n"
           "resume: arrival_time gives them the resume time.\n"
           "\n"
           "Movies and snapshots need OpenGL and an X display: on a server run the\n"
           "runner under xvfb-run. The map needs neither.\n"
           "\n"
           "Exit status: 0 success, 1 bad input, failed save, GeoTIFF or picture, 2 usage error,\n"
           "130 interrupted (Ctrl-C), 143 terminated; an interrupted run still saves and\n"
           "writes its GeoTIFFs.\n";
}

// Arguments start at argv[1]. Returns true at once on --help, before any check, so the
// configuration may then be empty; callers look at options.help first.
bool parseBatchOptions(int argc, const char *const *argv, BatchOptions &options, std::string &error)
{
    // These record that an option appeared at all, which the stored values cannot show: Default
    // precision, view2d false and the size fields look the same whether given or not.
    bool untilEmissionEnd = false;
    bool viewGiven = false;
    bool sizeGiven = false;
    bool savePrecisionGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Whatever follows an option is taken as its value, even text starting with '-': "--save
        // --json" sets saveBase to "--json".
        const bool hasValue = i + 1 < argc;
        // Sets the message only when the value is missing; the caller returns false on a false
        // result.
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
            // The ++i moves past the value so the loop does not read it again as an argument; the
            // message then quotes argv[i], the value itself.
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
        } else if (arg == "--save-precision") {
            if (!needValue())
                return false;
            const std::string precision = argv[++i];
            if (precision != "2" && precision != "exact") {
                error = "--save-precision needs 2 or exact, not \"" + precision + "\"";
                return false;
            }
            // A repeated option overrides the earlier one; only the last value counts.
            options.savePrecision = precision == "exact" ? SavePrecision::Exact : SavePrecision::Default;
            savePrecisionGiven = true;
        } else if (arg == "--real-event") {
            if (!needValue())
                return false;
            options.realEventFile = argv[++i];
        } else if (arg == "--geotiff") {
            if (!needValue())
                return false;
            options.geotiffDir = argv[++i];
            // An empty folder name is refused here because the checks after the loop read an empty
            // geotiffDir as "--geotiff not given".
            if (options.geotiffDir.empty()) {
                error = "--geotiff needs a folder name";
                return false;
            }
        } else if (arg == "--movie") {
            if (!needValue())
                return false;
            options.moviePath = argv[++i];
        } else if (arg == "--movie-every") {
            if (!needValue())
                return false;
            if (!parsePositiveSeconds(argv[++i], options.movieEverySeconds)) {
                error = "--movie-every needs a number of seconds > 0, not \"" + std::string(argv[i]) + "\"";
                return false;
            }
        } else if (arg == "--view") {
            if (!needValue())
                return false;
            const std::string view = argv[++i];
            if (view != "3d" && view != "2d") {
                error = "--view needs 3d or 2d, not \"" + view + "\"";
                return false;
            }
            options.view2d = view == "2d";
            viewGiven = true;
        } else if (arg == "--size") {
            if (!needValue())
                return false;
            if (!parseSize(argv[++i], options.width, options.height)) {
                error = "--size needs WIDTHxHEIGHT, each 16 to 8192, not \"" + std::string(argv[i]) + "\"";
                return false;
            }
            // One --size sets both the rendered picture and the map, replacing the larger map
            // default the usage text gives.
            options.mapWidth = options.width;
            options.mapHeight = options.height;
            sizeGiven = true;
        } else if (arg == "--snapshot") {
            if (!needValue())
                return false;
            options.snapshotPath = argv[++i];
            // Only the file name's ending is checked; whether the folder exists or the file can be
            // written is not.
            if (!endsWithNoCase(options.snapshotPath, ".bmp") &&
                !endsWithNoCase(options.snapshotPath, ".png")) {
                error = "--snapshot needs a .bmp or .png file name, not \"" + options.snapshotPath + "\"";
                return false;
            }
        } else if (arg == "--map") {
            if (!needValue())
                return false;
            options.mapPath = argv[++i];
            if (!endsWithNoCase(options.mapPath, ".png")) {
                error = "--map needs a .png file name, not \"" + options.mapPath + "\"";
                return false;
            }
        } else if (arg == "--extent") {
            if (!needValue())
                return false;
            MapExtent extent;
            // parseMapExtent writes its own reason into error, which is then prefixed with the
            // option's name.
            if (!parseMapExtent(argv[++i], extent, error)) {
                error = "--extent: " + error;
                return false;
            }
            // The extent is stored only after it parsed, and the check after the loop tests
            // mapExtent to know whether --extent was given.
            options.mapExtent = extent;
        } else if (arg == "--threads") {
            if (!needValue())
                return false;
            long long threads = 0;
            // "0" passes parseCount, so the range test also refuses it; the cast to int below is
            // then within range.
            if (!parseCount(argv[++i], threads) || threads < 1 || threads > 256) {
                error = "--threads needs a whole number from 1 to 256, not \"" + std::string(argv[i]) + "\"";
                return false;
            }
            options.threads = int(threads);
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
    // parseCount only stores values of 0 or more, so steps >= 0 here means --steps was given;
    // loadBatchModel treats a negative steps as running to the emission's end.
    if (untilEmissionEnd && options.steps >= 0) {
        error = "--steps and --until-emission-end exclude each other";
        return false;
    }
    // A saveEverySeconds above zero can only come from --save-every, since parsePositiveSeconds
    // refuses anything else.
    if (options.saveEverySeconds > 0 && options.saveBase.empty() && options.geotiffDir.empty()) {
        error = "--save-every needs --save BASE or --geotiff DIR";
        return false;
    }
    if (savePrecisionGiven && options.saveBase.empty()) {
        error = "--save-precision needs --save BASE";
        return false;
    }
    if (options.movieEverySeconds > 0 && options.moviePath.empty()) {
        error = "--movie-every needs --movie FILE";
        return false;
    }
    // The view choice affects only the movie and the snapshot; the map is drawn without it.
    if (viewGiven && options.moviePath.empty() && options.snapshotPath.empty()) {
        error = "--view needs --movie FILE or --snapshot FILE";
        return false;
    }
    if (options.mapExtent && options.mapPath.empty()) {
        error = "--extent needs --map FILE";
        return false;
    }
    // The size is refused only when none of the three outputs that use it was asked for.
    if (sizeGiven && options.moviePath.empty() && options.snapshotPath.empty() && options.mapPath.empty()) {
        error = "--size needs --movie FILE, --snapshot FILE or --map FILE";
        return false;
    }
    return true;
}

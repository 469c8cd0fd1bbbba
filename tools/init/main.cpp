// qorvel-init: a configuration from a DEM, ready for qorvel-batch and the
// desktop application. A thin command line over gis::importDem, which the
// desktop's "Import DEM..." calls too.

#include "core/NumberText.h"
#include "gis/CsvTable.h"
#include "gis/DemImport.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char *const kFooter =
    "Vents given with --vent or in an id,x,y CSV are in the DEM's coordinate system unless --vent-crs\n"
    "names another; an id,lon,lat CSV and GeoJSON are in WGS 84 longitude and latitude. A DEM in\n"
    "longitude and latitude is reprojected to the UTM zone of its centre. Cells without data, and\n"
    "cells below --min-elevation, become no-data (-9999).\n"
    "\n"
    "BASE is a name, not a folder: --out results/etna writes results/etna_000000000000.cfg and its\n"
    "companions; a BASE ending in / or naming a folder is refused. Rates lie from 0 to 1000000 m3/s,\n"
    "elevations and offsets from -20000 to 20000 m, cell sizes up to 10000 m.\n"
    "\n"
    "Example: qorvel-init dem.tif --out etna --vent 500000,4180000 --rate 20 --duration 86400\n"
    "\n"
    "Exit status: 0 success, 1 bad input (nothing is written), 2 usage error.";

// CLI11 checks that read numbers the same in every locale.
CLI::Validator numbers(size_t count, const std::string &form)
{
    // Returns an empty string to accept the text and a message to refuse it; the parsed values are
    // thrown away here, and main parses each accepted text again after app.parse.
    return CLI::Validator(
        [count, form](std::string &text) {
            std::vector<double> values;
            return gis::parseNumberList(text, count, values) ? std::string()
                                                             : "needs " + form + ", not \"" + text + "\"";
        },
        "");
}

// Returns 0 if parseDecimal refuses the text; each caller passes text that a numbers(1, ...) check
// has already accepted during the parse.
double numberOf(const std::string &text)
{
    double value = 0;
    parseDecimal(text, value);
    return value;
}

// Status 2 marks a usage error, kept apart from the 1 that a failed import returns.
int usageError(const std::string &message)
{
    std::fprintf(stderr, "qorvel-init: %s\nRun with --help for more information.\n", message.c_str());
    return 2;
}

void printSummary(const gis::DemImportOptions &options, const gis::DemImportResult &result)
{
    // The grid, cell size and lower-left corner come from the result, so they show any cropping,
    // resampling or reprojection the import did.
    std::printf("grid: %d x %d cells of %s m from %s, lower-left corner %s, %s\n", result.ncols, result.nrows,
                gis::formatNumber(result.cellSize).c_str(), options.demPath.c_str(),
                gis::formatNumber(result.xllcorner).c_str(), gis::formatNumber(result.yllcorner).c_str());
    // A result without a coordinate system prints "none" rather than an empty name.
    std::printf("coordinate system: %s\n", result.crsName.empty() ? "none" : result.crsName.c_str());
    for (const gis::PlacedVent &vent : result.vents)
        std::printf("vent %d at %s, %s: column %d, row %d, altitude %s m\n", vent.id,
                    gis::formatNumber(vent.x).c_str(), gis::formatNumber(vent.y).c_str(), vent.col, vent.row,
                    formatFixed(vent.altitude, 2).c_str());
    // The plural follows the count: 1 interval, 3 intervals.
    std::printf("emission: %zu interval%s of %u s per vent id\n", result.intervals,
                result.intervals == 1 ? "" : "s", result.emissionTime);
    for (const std::string &file : result.files)
        std::printf("wrote %s\n", file.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app("Makes a lava-flow configuration (BASE_000000000000.cfg, its morphology, vents and "
                 "emission-rate files, with .prj companions) from a DEM.",
                 "qorvel-init");
    app.footer(kFooter);
    gis::DemImportOptions options;
    std::vector<std::string> ventTexts;
    std::string rate, duration, bbox, cellSize, minElevation, offset;

    app.add_option("DEM", options.demPath, "the elevation raster, any format GDAL opens (band 1)")
        ->required()
        ->type_name("RASTER");
    app.add_option("--out", options.outBase, "write BASE_000000000000.cfg and its companion files")
        ->required()
        ->type_name("BASE");
    // The option is kept so that --vents can exclude it: vents come from --vent options or from
    // one file, never both.
    auto *vent = app.add_option("--vent", ventTexts, "a vent at X,Y (repeatable; ids 1, 2, ... in order)")
                     ->type_name("X,Y")
                     ->check(numbers(2, "X,Y"));
    app.add_option("--vents", options.ventsFile, "vents from a CSV (id,x,y or id,lon,lat) or GeoJSON points")
        ->type_name("FILE")
        ->excludes(vent);
    app.add_option("--vent-crs", options.ventCrs, "the coordinate system of the vents, e.g. EPSG:4326")
        ->type_name("CRS");
    auto *rateOption = app.add_option("--rate", rate, "emission rate of every vent id (m3/s)")
                           ->type_name("M3S")
                           ->check(numbers(1, "a number"));
    auto *durationOption =
        app.add_option("--duration", duration, "how long the vents emit --rate (whole seconds)")
            ->type_name("SECONDS")
            ->check(numbers(1, "a number"));
    // --rates excludes both --rate and --duration, so the emission comes either from one rate and
    // duration or from the file.
    app.add_option("--rates", options.ratesFile, "CSV of intervals: duration_s and one column per vent id")
        ->type_name("FILE")
        ->excludes(rateOption)
        ->excludes(durationOption);
    // The two options need each other, so a rate never comes without its duration; that lets the
    // code below read duration whenever rate is set.
    rateOption->needs(durationOption);
    durationOption->needs(rateOption);
    app.add_option("--params", options.paramsPath, "start from this parameters file (default: a basalt set)")
        ->type_name("FILE");
    app.add_option("--bbox", bbox, "crop to this box, in the DEM's coordinates")
        ->type_name("XMIN,YMIN,XMAX,YMAX")
        ->check(numbers(4, "XMIN,YMIN,XMAX,YMAX"));
    app.add_option("--cellsize", cellSize, "resample bilinearly to square cells of this size")
        ->type_name("METRES")
        ->check(numbers(1, "a number"));
    app.add_option("--min-elevation", minElevation, "cells below VALUE become no-data")
        ->type_name("VALUE")
        ->check(numbers(1, "a number"));
    app.add_option("--offset", offset, "raise every cell with data by METRES")
        ->type_name("METRES")
        ->check(numbers(1, "a number"));

    // A help request goes through app.exit, which prints the help and returns 0; any other parse
    // error becomes a usage error with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::ParseError &e) {
        return usageError(e.what());
    }
    // These one-of rules are checked after the parse, because excludes and needs only forbid a bad
    // pair and cannot demand that one of them is given.
    if (ventTexts.empty() && options.ventsFile.empty())
        return usageError("no vent given: give --vent X,Y or --vents FILE");
    if (rate.empty() && options.ratesFile.empty())
        return usageError("no emission rate given: give --rate M3S with --duration SECONDS, or --rates FILE");

    // Ids count from 1 in the order the --vent options came, so the second --vent becomes id 2;
    // the parse cannot fail here because each text already passed numbers(2, ...).
    for (const std::string &text : ventTexts) {
        std::vector<double> xy;
        gis::parseNumberList(text, 2, xy);
        options.vents.push_back({static_cast<int>(options.vents.size()) + 1, xy[0], xy[1]});
    }
    // Duration is set whenever rate is, because of the needs rules above.
    if (!rate.empty()) {
        options.rate = numberOf(rate);
        options.duration = numberOf(duration);
    }
    if (!bbox.empty()) {
        std::vector<double> box;
        gis::parseNumberList(bbox, 4, box);
        // Every text reaching here passed numbers(4, ...), so box holds the four values in
        // XMIN,YMIN,XMAX,YMAX order.
        options.bbox = std::array<double, 4>{box[0], box[1], box[2], box[3]};
    }
    // Options left empty keep their defaults in DemImportOptions.
    if (!cellSize.empty())
        options.cellSize = numberOf(cellSize);
    if (!minElevation.empty())
        options.minElevation = numberOf(minElevation);
    if (!offset.empty())
        options.offset = numberOf(offset);

    gis::DemImportResult result;
    std::string error;
    // The notes are printed even when the import fails, ahead of the error line.
    const bool imported = gis::importDem(options, result, error);
    for (const std::string &note : result.notes)
        std::fprintf(stderr, "qorvel-init: %s\n", note.c_str());
    if (!imported) {
        std::fprintf(stderr, "qorvel-init: %s\n", error.c_str());
        return 1;
    }
    // The summary on stdout comes only after a successful import; notes and errors go to stderr.
    printSummary(options, result);
    return 0;
}

/*
 * Writes a hazard study's results to disk: each map grid as a raster file through
 * gis::writeCogFiles, and the run's summary as indented JSON. writeHazardGeoTiffs first checks
 * that every grid matches the header's size, then turns the projection text into WKT. It then
 * lists one raster per map and per threshold, and hands the list over in a single call.
 * exceedanceFileName gives the name of each threshold's file, and the same names are checked here
 * for clashes.
 */
#include "hazard/HazardOutputs.h"

#include "core/ReplaceFile.h"
#include "gis/CogWriter.h"
#include "gis/CsvTable.h"
#include "gis/ProjectionFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace hazard {

std::string exceedanceFileName(double threshold)
{
    // The number's text comes from gis::formatNumber, so two thresholds that format alike give the
    // same name.
    return "exceedance_" + gis::formatNumber(threshold) + "m.tif";
}

bool writeHazardGeoTiffs(const std::string &folder, const AsciiGridHeader &header,
                         const std::string &projection, const std::vector<double> &thresholds,
                         const HazardGrids &grids, std::string &error, const std::function<bool()> &stopped)
{
    // Negative dimensions count as 0 rather than wrapping to a huge size.
    const size_t cells = size_t(std::max(0, header.ncols)) * size_t(std::max(0, header.nrows));
    // Each raster below only points at a grid's data, so a grid shorter than the header would be
    // read past its end.
    bool fits = grids.ncols == header.ncols && grids.nrows == header.nrows &&
                grids.probability.size() == cells && grids.probabilityStderr.size() == cells &&
                grids.meanThickness.size() == cells && grids.arrivalMedian.size() == cells &&
                grids.exceedance.size() == thresholds.size();
    for (const std::vector<float> &grid : grids.exceedance)
        fits = fits && grid.size() == cells;
    if (!fits) {
        error = folder + ": the maps do not match the morphology's grid";
        return false;
    }

    // A .prj GDAL cannot read leaves the maps without a coordinate system,
    // as it does a run's GeoTIFFs (which say why).
    std::string wkt;
    // Empty or whitespace-only projection text skips the conversion and leaves wkt empty.
    if (projection.find_first_not_of(" \t\r\n") != std::string::npos) {
        std::string reason;
        // The reason is dropped; the maps are written without a coordinate system.
        if (!gis::wktOfProjectionText(projection, wkt, reason))
            wkt.clear();
    }

    // The raster borrows grid.data(), so the grids must stay alive and unchanged until
    // writeCogFiles returns.
    auto floats = [](const std::string &file, const std::vector<float> &grid, std::string description,
                     std::string unit) {
        gis::CogRaster raster;
        raster.file = file;
        raster.data = grid.data();
        raster.noData = HazardGrids::kNoValue;
        raster.description = std::move(description);
        raster.unit = std::move(unit);
        return raster;
    };
    // The files come in this order: probability, mean thickness, standard error, one exceedance
    // per threshold in the given order, then the arrival median.
    std::vector<gis::CogRaster> rasters = {
        floats("probability.tif", grids.probability,
               "Probability that lava reaches the cell, given an eruption from the modelled vents", ""),
        floats("mean_thickness.tif", grids.meanThickness, "Mean deposit of the members that reach the cell",
               "m")};
    rasters.push_back(floats("probability_stderr.tif", grids.probabilityStderr,
                             "Monte-Carlo standard error of the probability (binomial, by vent)", ""));
    std::set<std::string> names;
    for (size_t t = 0; t < thresholds.size(); ++t) {
        const std::string name = exceedanceFileName(thresholds[t]);
        // Thresholds closer than the name's six decimals would overwrite each other.
        if (!names.insert(name).second) {
            error = (std::filesystem::path(folder) / name).string() + ": two thresholds give this name";
            return false;
        }
        rasters.push_back(
            floats(name, grids.exceedance[t],
                   "Probability of a deposit thicker than " + gis::formatNumber(thresholds[t]) + " m", ""));
    }
    rasters.push_back(floats("arrival_time_p50.tif", grids.arrivalMedian,
                             "Median first arrival of lava, from the eruption's start, over the members that "
                             "reach the cell",
                             "s"));
    // stopped is passed through, so the writer can give up partway when it returns true.
    return gis::writeCogFiles(folder, header, wkt, rasters, error, stopped);
}

bool writeSummaryJson(const std::string &path, const HazardSummary &summary, std::string &error)
{
    // ordered_json keeps keys in insertion order, so the file lists them exactly as assigned
    // below.
    nlohmann::ordered_json json;
    json["spec"] = summary.spec;
    json["configuration"] = summary.configuration;
    json["complete"] = summary.complete;
    json["members"] = summary.members;
    json["finished"] = summary.finished;
    json["failed"] = summary.failed;
    json["capped"] = summary.capped;
    json["vents"] = summary.vents;
    json["processes"] = summary.processes;
    json["threads"] = summary.threads;
    json["wall_time_s"] = summary.wallSeconds;
    json["members_per_hour"] = summary.membersPerHour;
    json["seed"] = summary.seed;
    json["max_stderr"] = summary.maxStderr;
    json["members_for_stderr_0.02"] = summary.membersForStderr002;
    json["split_half"] = {{"max_abs_difference", summary.splitHalfMaxDifference},
                          {"mean_abs_difference", summary.splitHalfMeanDifference}};
    json["warnings"] = summary.warnings;
    json["files"] = summary.files;
    // Paths are bytes: one that is not UTF-8 is still written, marked.
    const std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return replaceFile(path, text.data(), text.size(), error);
}

} // namespace hazard

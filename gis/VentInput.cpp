/*
 * Reads vent positions from a CSV or GeoJSON file and places them on the cells of a DEM grid.
 * readVentsFile loads the whole file and uses the GeoJSON reader when the name ends in .geojson or
 * .json or the text starts with a brace; otherwise it uses the CSV reader. Both readers fill a
 * VentSource with ids, coordinates and, when known, the name of a coordinate system. placeVents
 * builds a transformation from that system, or from one the caller gives, to the grid's system. It
 * then converts each point, finds its cell and altitude, and merges points of one id that share a
 * cell. Each failure stops at the first bad entry, with a message naming the file.
 */
#include "gis/VentInput.h"

#include "core/InputFile.h"
#include "core/NumberText.h"
#include "core/TextUtil.h"
#include "gis/CsvTable.h"
#include "gis/DemGrid.h"
#include "gis/GdalSupport.h"

#include <nlohmann/json.hpp>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>

namespace gis {

namespace {

constexpr const char *kWgs84 = "EPSG:4326";
constexpr double kMaxId = std::numeric_limits<int32_t>::max();

bool ventId(double value, int &id)
{
    // The negated range test rejects NaN as well. The upper bound is int32's maximum, so the cast
    // is exact.
    if (!(value >= 1 && value <= kMaxId) || std::floor(value) != value)
        return false;
    id = static_cast<int>(value);
    return true;
}

bool readCsvVents(const std::string &path, VentSource &source, std::string &error)
{
    CsvTable table;
    if (!readCsvTable(path, table, error))
        return false;
    const int id = table.column("id");
    int x = table.column("x");
    int y = table.column("y");
    const int lon = table.column("lon");
    const int lat = table.column("lat");
    const bool projected = x >= 0 && y >= 0;
    const bool geographic = lon >= 0 && lat >= 0;
    // projected == geographic is true both when neither pair of columns is present and when both
    // are, so exactly one pair is required.
    if (id < 0 || projected == geographic) {
        error = path + ": the header must name the columns id,x,y or id,lon,lat";
        return false;
    }
    // lon and lat are read through the x and y slots, longitude as x, and mark the source as WGS
    // 84. An x,y file leaves crs empty, which placeVents takes as the DEM's system.
    if (geographic) {
        x = lon;
        y = lat;
        source.crs = kWgs84;
    }
    for (const CsvTable::Row &row : table.rows) {
        VentCoordinate vent;
        double number = 0;
        const std::string &idText = row.fields[size_t(id)];
        if (!parseDecimal(idText, number) || !ventId(number, vent.id)) {
            error = table.where(row.line) + "the id must be a whole number >= 1, not \"" + idText + "\"";
            return false;
        }
        // Loops over the two coordinate columns, each paired with the field its parsed value goes
        // into.
        for (const auto &[column, value] : {std::pair{x, &vent.x}, std::pair{y, &vent.y}}) {
            const std::string &text = row.fields[size_t(column)];
            if (!parseDecimal(text, *value)) {
                error = table.where(row.line) + table.columns[size_t(column)] + " must be a number, not \"" +
                        text + "\"";
                return false;
            }
        }
        source.vents.push_back(vent);
    }
    if (source.vents.empty()) {
        error = path + ": no vent below the header";
        return false;
    }
    return true;
}

// nlohmann's message without its "[json.exception...] " prefix.
std::string jsonReason(const std::exception &e)
{
    std::string reason = e.what();
    // Drops everything up to and including the first "] ".
    const size_t bracket = reason.find("] ");
    return bracket == std::string::npos ? reason : reason.substr(bracket + 2);
}

bool readGeoJsonVents(const std::string &path, const std::string &text, VentSource &source,
                      std::string &error)
{
    using nlohmann::json;
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error &e) {
        const size_t end = std::min(text.size(), e.byte > 0 ? size_t(e.byte - 1) : 0);
        const long line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
        error = path + ":" + std::to_string(line) + ": not valid JSON: " + jsonReason(e);
        return false;
    } catch (const json::exception &e) {
        // A number beyond a double's range ("1e400"), which has no position.
        error = path + ": not valid JSON: " + jsonReason(e);
        return false;
    }
    // RFC 7946 puts every GeoJSON in WGS 84 lon/lat; files in the GeoJSON
    // format of 2008 may name another system in a "crs" member.
    source.crs = kWgs84;
    // Only a crs object with a string properties.name overrides WGS 84; any other shape is
    // ignored.
    if (root.is_object() && root.contains("crs")) {
        const json &crs = root["crs"];
        if (crs.is_object() && crs.contains("properties") && crs["properties"].is_object() &&
            crs["properties"].contains("name") && crs["properties"]["name"].is_string())
            source.crs = crs["properties"]["name"].get<std::string>();
    }

    std::vector<const json *> features;
    const std::string type = root.is_object() && root.contains("type") && root["type"].is_string()
                                 ? root["type"].get<std::string>()
                                 : std::string();
    // A lone Feature is accepted too. A FeatureCollection without a features array falls through
    // to the error.
    if (type == "FeatureCollection" && root.contains("features") && root["features"].is_array()) {
        for (const json &feature : root["features"])
            features.push_back(&feature);
    } else if (type == "Feature") {
        features.push_back(&root);
    } else {
        error = path + ": expected a GeoJSON FeatureCollection of points";
        return false;
    }

    for (size_t i = 0; i < features.size(); ++i) {
        const json &feature = *features[i];
        const std::string where = path + ": feature " + std::to_string(i + 1) + ": ";
        const json *idValue = nullptr;
        if (feature.is_object() && feature.contains("properties") && feature["properties"].is_object() &&
            feature["properties"].contains("id"))
            idValue = &feature["properties"]["id"];
        int id = 0;
        double number = 0;
        // The id may be a JSON number or a numeric string; ventId then rejects values such as 2.5,
        // 0 or -3.
        const bool idOk =
            idValue && ((idValue->is_number() && ventId(idValue->get<double>(), id)) ||
                        (idValue->is_string() && parseDecimal(idValue->get<std::string>(), number) &&
                         ventId(number, id)));
        if (!idOk) {
            error = where + "needs a property \"id\", a whole number >= 1";
            return false;
        }
        const json *geometry =
            feature.is_object() && feature.contains("geometry") ? &feature["geometry"] : nullptr;
        const std::string geometryType =
            geometry && geometry->is_object() && geometry->contains("type") && (*geometry)["type"].is_string()
                ? (*geometry)["type"].get<std::string>()
                : std::string();
        std::vector<const json *> points;
        // A Point's coordinates are one position, while a MultiPoint gives a list whose positions
        // all become vents with the same id. Any other geometry type, or an empty MultiPoint,
        // leaves points empty and fails.
        if (geometry && geometry->contains("coordinates")) {
            const json &coordinates = (*geometry)["coordinates"];
            if (geometryType == "Point")
                points.push_back(&coordinates);
            else if (geometryType == "MultiPoint" && coordinates.is_array())
                for (const json &point : coordinates)
                    points.push_back(&point);
        }
        if (points.empty()) {
            error = where + "needs a Point or MultiPoint geometry";
            return false;
        }
        for (const json *point : points) {
            // Elements after x and y, such as a third coordinate, are ignored.
            if (!point->is_array() || point->size() < 2 || !(*point)[0].is_number() ||
                !(*point)[1].is_number() || !std::isfinite((*point)[0].get<double>()) ||
                !std::isfinite((*point)[1].get<double>())) {
                error = where + "a point needs two numbers, x and y";
                return false;
            }
            source.vents.push_back({id, (*point)[0].get<double>(), (*point)[1].get<double>()});
        }
    }
    if (source.vents.empty()) {
        error = path + ": no vent in the file";
        return false;
    }
    return true;
}

OGRSpatialReference spatialReference(const std::string &wkt)
{
    OGRSpatialReference srs;
    srs.importFromWkt(wkt.c_str());
    // Traditional GIS order keeps x as easting or longitude, so EPSG:4326 coordinates are read as
    // lon, lat.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

} // namespace

bool readVentsFile(const std::string &path, VentSource &source, std::string &error)
{
    source = VentSource();
    source.path = path;
    std::string content;
    if (!readWholeFile(path, kMaxWholeFileBytes, content, error))
        return false;
    const size_t first = content.find_first_not_of(" \t\r\n");
    if (endsWithNoCase(path, ".geojson") || endsWithNoCase(path, ".json") ||
        (first != std::string::npos && content[first] == '{'))
        return readGeoJsonVents(path, content, source, error);
    return readCsvVents(path, source, error);
}

bool placeVents(const VentSource &source, const std::string &crs, const DemGrid &grid,
                const std::string &demPath, std::vector<Vent> &vents, std::vector<PlacedVent> &placed,
                std::string &error)
{
    registerGdal();
    GdalErrorCapture capture;
    // Vents that came without a file path are reported against the DEM's path.
    const std::string where = (source.path.empty() ? demPath : source.path) + ": ";
    // A system given by the caller overrides the one the file named.
    const std::string definition = crs.empty() ? source.crs : crs;

    // Vents in the DEM's system need no transformation unless the grid was reprojected.
    std::unique_ptr<OGRCoordinateTransformation> toGrid;
    bool geographic = false;
    // With no system named and the grid in the DEM's system, coordinates go straight to cellOf
    // without a transformation.
    if (!definition.empty() || grid.demCrs != grid.gridCrs) {
        if (grid.gridCrs.empty()) {
            error = where + "vents given in " + definition + " cannot be placed: the DEM " + demPath +
                    " has no coordinate system";
            return false;
        }
        OGRSpatialReference from;
        // With no system named, the vents are taken to be in the DEM's system and are moved to the
        // grid's.
        if (definition.empty()) {
            from = spatialReference(grid.demCrs);
        } else if (from.SetFromUserInput(definition.c_str(),
                                         OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
                   OGRERR_NONE) {
            error = where + "unknown coordinate system \"" + definition + "\"";
            return false;
        }
        // Set after parsing, so a geographic definition takes x as longitude, as the readers store
        // it.
        from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        // Kept to suggest swapped axes when a transformation fails.
        geographic = from.IsGeographic();
        const OGRSpatialReference to = spatialReference(grid.gridCrs);
        toGrid.reset(OGRCreateCoordinateTransformation(&from, &to));
        if (!toGrid) {
            const std::string reason = capture.lastMessage();
            error = where + "no transformation from " +
                    (definition.empty() ? "the DEM's system" : definition) +
                    " to the grid's coordinate system" + (reason.empty() ? "" : ": " + reason);
            return false;
        }
    }

    const AsciiGridHeader &h = grid.header;
    std::map<std::pair<int, int>, int> idAtCell;
    vents.clear();
    placed.clear();
    for (const VentCoordinate &given : source.vents) {
        const std::string name = "vent " + std::to_string(given.id) + " at " + formatNumber(given.x) + ", " +
                                 formatNumber(given.y);
        double x = given.x;
        double y = given.y;
        // Transform can report success yet give a non-finite result, so finiteness is checked as
        // well.
        if (toGrid && (!toGrid->Transform(1, &x, &y) || !std::isfinite(x) || !std::isfinite(y))) {
            const std::string reason = capture.lastMessage();
            error = where + name + " cannot be transformed from " +
                    (definition.empty() ? "the DEM's coordinate system" : definition) +
                    " to the grid's coordinate system" +
                    (grid.crsName.empty() ? "" : " (" + grid.crsName + ")");
            // Longitude first: a latitude beyond 90 degrees is almost always the two swapped.
            if (geographic && std::fabs(given.y) > 90)
                error += ": a latitude must lie from -90 to 90 degrees, found " + formatNumber(given.y) +
                         " (are longitude and latitude swapped? give longitude first)";
            else
                error += reason.empty() ? ": the point lies outside the area where the systems meet"
                                        : ": " + reason;
            return false;
        }
        // Keeps the coordinates as given; the column, row and altitude are filled in below.
        PlacedVent cell{given.id, given.x, given.y, 0, 0, 0};
        if (!grid.cellOf(x, y, cell.col, cell.row)) {
            // The extent comes from the header: xllcorner 1000, ncols 200 and cellsize 10 give x
            // 1000 to 3000.
            error = where + name +
                    (toGrid ? " (" + formatNumber(x) + ", " + formatNumber(y) + " on the grid)" : "") +
                    " lies outside the grid of " + demPath + " (x " + formatNumber(h.xllcorner) + " to " +
                    formatNumber(h.xllcorner + h.ncols * h.cellsize) + ", y " + formatNumber(h.yllcorner) +
                    " to " + formatNumber(h.yllcorner + h.nrows * h.cellsize) + ")";
            return false;
        }
        // The altitude grid is indexed column first. A negative altitude marks a cell without
        // data.
        cell.altitude = grid.altitude[cell.col][cell.row];
        const std::string at = "column " + std::to_string(cell.col) + ", row " + std::to_string(cell.row);
        if (cell.altitude < 0) {
            error = where + name + " falls on a cell without data of " + demPath + " (" + at + ")";
            return false;
        }
        // emplace keeps the existing entry when the cell is taken. The same id merges; a different
        // id is an error.
        const auto [slot, added] = idAtCell.emplace(std::make_pair(cell.col, cell.row), given.id);
        if (!added && slot->second != given.id) {
            error = where + name + " falls on the cell of vent " + std::to_string(slot->second) + " (" + at +
                    "); a cell holds one vent";
            return false;
        }
        placed.push_back(cell);
        // Points of one fissure closer than a cell make one vent cell.
        if (added)
            vents.push_back({cell.col, cell.row, given.id, {}});
    }
    return true;
}

} // namespace gis

#include "gis/ProjectionFile.h"

#include "gis/GdalSupport.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogr_spatialref.h>

namespace gis {

namespace {

std::string exportWkt(const OGRSpatialReference &srs, const char *format)
{
    const std::string option = std::string("FORMAT=") + format;
    const char *const options[] = {option.c_str(), nullptr};
    char *text = nullptr;
    std::string result;
    if (srs.exportToWkt(&text, options) == OGRERR_NONE && text)
        result = text;
    CPLFree(text);
    return result;
}

} // namespace

std::string esriWkt(const OGRSpatialReference &srs)
{
    return exportWkt(srs, "WKT1_ESRI");
}

std::string wkt2(const OGRSpatialReference &srs)
{
    return srs.IsEmpty() ? std::string() : exportWkt(srs, "WKT2_2019");
}

namespace {

bool importDefinition(const std::string &definition, OGRSpatialReference &srs, std::string &error)
{
    registerGdal();
    GdalErrorCapture capture;
    // The limitations keep GDAL from reading files or URLs named in the text.
    if (definition.empty() ||
        srs.SetFromUserInput(definition.c_str(),
                             OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) != OGRERR_NONE) {
        error = "unknown coordinate system \"" + definition + "\"";
        return false;
    }
    return true;
}

} // namespace

bool wktOfDefinition(const std::string &definition, std::string &wkt, std::string &error)
{
    OGRSpatialReference srs;
    if (!importDefinition(definition, srs, error))
        return false;
    wkt = wkt2(srs);
    if (wkt.empty()) {
        error = "the coordinate system \"" + definition + "\" cannot be written as WKT";
        return false;
    }
    return true;
}

bool esriWktOf(const std::string &definition, std::string &esri, std::string &error)
{
    OGRSpatialReference srs;
    if (!importDefinition(definition, srs, error))
        return false;
    esri = esriWkt(srs);
    if (esri.empty()) {
        error = "the coordinate system \"" + definition + "\" has no ESRI form";
        return false;
    }
    return true;
}

bool wktOfProjectionText(const std::string &text, std::string &wkt, std::string &error)
{
    registerGdal();
    GdalErrorCapture capture;
    const char *blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    const std::string definition = first == std::string::npos
                                       ? std::string()
                                       : text.substr(first, text.find_last_not_of(blanks) - first + 1);
    // importFromESRI takes the WKT1 of a .prj as well as the keyword form, and
    // maps ESRI's names ("D_WGS_1984") back to the usual ones. Anything else
    // (WKT2, "EPSG:32633", a PROJ string) is taken as a definition.
    char **lines = CSLTokenizeString2(definition.c_str(), "\r\n", 0);
    OGRSpatialReference srs;
    bool read = lines && srs.importFromESRI(lines) == OGRERR_NONE && !srs.IsEmpty();
    CSLDestroy(lines);
    if (!read) {
        std::string unknown;
        srs.Clear();
        read = importDefinition(definition, srs, unknown) && !srs.IsEmpty();
    }
    if (!read) {
        const std::string reason = capture.lastMessage();
        error = "no coordinate system GDAL reads" + (reason.empty() ? "" : " (" + reason + ")");
        return false;
    }
    // A known system gets its authority code back, which GeoTIFF keys use.
    srs.AutoIdentifyEPSG();
    wkt = wkt2(srs);
    if (wkt.empty()) {
        error = "the coordinate system cannot be written as WKT";
        return false;
    }
    return true;
}

} // namespace gis

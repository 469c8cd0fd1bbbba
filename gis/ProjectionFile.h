#pragma once

// Coordinate systems as the text of an ESRI .prj, the companion GIS tools look
// for beside an ASCII grid (NAME.prj beside NAME.stt). Plain strings in and
// out, so that callers need no GDAL header.

#include <string>

class OGRSpatialReference;

namespace gis {

// The ESRI flavour of WKT1 that .prj files hold; "" when the system cannot be
// written so.
std::string esriWkt(const OGRSpatialReference &srs);

// WKT2, the form GDAL datasets take; "" for an empty system or one that
// cannot be written so.
std::string wkt2(const OGRSpatialReference &srs);

// Any definition GDAL takes ("EPSG:4326", WKT, a PROJ string, ...) as WKT2;
// false with the reason when it names no coordinate system. Never looks
// anything up over the network.
bool wktOfDefinition(const std::string &definition, std::string &wkt, std::string &error);

// Any definition GDAL takes ("EPSG:32633", WKT of any flavour, a PROJ string,
// "urn:ogc:def:crs:...") as ESRI WKT1; false with the reason when it names no
// coordinate system.
bool esriWktOf(const std::string &definition, std::string &esri, std::string &error);

// The text of a .prj (ESRI WKT1, the older ESRI keyword form "Projection UTM
// / Zone 33 ...", or any other definition GDAL takes: WKT2, "EPSG:32633", a
// PROJ string) as WKT2, the form GDAL datasets take; false with the reason
// when it holds no coordinate system. Never opens a file or URL named in it.
bool wktOfProjectionText(const std::string &text, std::string &wkt, std::string &error);

} // namespace gis

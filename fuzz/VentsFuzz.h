#pragma once

// The vents-file reader on arbitrary bytes, under a name that chooses its
// form (.csv or .geojson). A refused file gives one line that starts with its
// path; an accepted one gives vents with ids >= 1 (an id may have several
// points, as a MultiPoint does) at finite coordinates.

#include "fuzz/FuzzSupport.h"
#include "gis/VentInput.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

inline int fuzzVentsFile(const char *name, const uint8_t *data, size_t size)
{
    const std::string path = writeScratch(name, std::string(reinterpret_cast<const char *>(data), size));
    gis::VentSource source;
    std::string error;
    if (!gis::readVentsFile(path, source, error)) {
        FUZZ_CHECK(error.rfind(path, 0) == 0 && error.find('\n') == std::string::npos, error);
        return 0;
    }
    FUZZ_CHECK(source.path == path, "the source does not name its file");
    FUZZ_CHECK(!source.vents.empty(), "a file accepted without a vent");
    for (const gis::VentCoordinate &vent : source.vents) {
        FUZZ_CHECK(vent.id >= 1, "a vent id below 1");
        FUZZ_CHECK(std::isfinite(vent.x) && std::isfinite(vent.y),
                   "a vent at a coordinate that is not finite");
    }
    return 0;
}

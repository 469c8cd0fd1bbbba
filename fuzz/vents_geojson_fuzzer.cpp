// The vents GeoJSON (Point and MultiPoint features with an "id") on
// arbitrary bytes: see VentsFuzz.h.

#include "fuzz/VentsFuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzVentsFile("vents.geojson", data, size);
}

// The vents CSV (id,x,y or id,lon,lat) on arbitrary bytes: see VentsFuzz.h.

#include "fuzz/VentsFuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzVentsFile("vents.csv", data, size);
}

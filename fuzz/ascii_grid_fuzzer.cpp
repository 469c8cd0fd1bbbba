// The ASCII grid readers on arbitrary bytes: the morphology loader, the
// checked reader used for the real event and the lava state, and the integer
// reader of the vents map. A grid that loads must also survive a save and a
// second load, and a rejected one must leave a reason and nothing half-read.

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/FileError.h"
#include "core/NumberText.h"
#include "core/VentsFile.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void resetGlobals()
{
    morphologyHeader = AsciiGridHeader();
    lastGridHeader = AsciiGridHeader();
    loadedFiles.clear();
    clearFileError();
}

bool sameHeader(const AsciiGridHeader &a, const AsciiGridHeader &b)
{
    return a.ncols == b.ncols && a.nrows == b.nrows && a.xllcorner == b.xllcorner &&
           a.yllcorner == b.yllcorner && a.cellsize == b.cellsize && a.NODATA_value == b.NODATA_value;
}

// "%.2f" keeps two decimals; large values print every digit of the double.
bool writtenValueMatches(double original, double readBack)
{
    return std::fabs(original - readBack) <= 0.005 + std::fabs(original) * 1e-15;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    resetGlobals();
    const std::string path =
        writeScratch("grid.asc", std::string(reinterpret_cast<const char *>(data), size));

    CAModel model;
    if (!readMorphology(path.c_str(), model)) {
        FUZZ_CHECK(!lastFileError().empty(), "a rejected grid gives no reason");
        FUZZ_CHECK(!model.hasGrids() && model.ncols == 0, "a rejected grid changed the model");
        FUZZ_CHECK(sameHeader(morphologyHeader, AsciiGridHeader()),
                   "a rejected grid changed the morphology header");
        FUZZ_CHECK(loadedFiles.empty(), "a rejected grid was recorded as loaded");
        return 0;
    }
    FUZZ_CHECK(model.ncols == model.frame.header.ncols && model.nrows == model.frame.header.nrows,
               "the model's size is not the header's");
    FUZZ_CHECK(model.ncols > 0 && model.nrows > 0, "an empty grid was accepted");

    // The same file checked against itself is always consistent.
    FUZZ_CHECK(readRealEvent(path.c_str(), model) == 1, lastFileError());
    for (int c = 0; c < model.ncols; ++c)
        for (int r = 0; r < model.nrows; ++r)
            FUZZ_CHECK(model.realEvent[c][r] == model.altitude[c][r], "the checked reader read other values");

    // The integer reader either takes the whole map or leaves the vents alone.
    Vent sentinel;
    sentinel.id = 99;
    model.vents = {sentinel};
    if (!readVents(path.c_str(), model)) {
        FUZZ_CHECK(!lastFileError().empty(), "a rejected vents map gives no reason");
        FUZZ_CHECK(model.vents.size() == 1 && model.vents[0].id == 99,
                   "a rejected vents map changed the vents");
    } else {
        for (const Vent &vent : model.vents)
            FUZZ_CHECK(model.cellInGrid(vent.col, vent.row) && vent.id > 0 &&
                           double(vent.id) == model.altitude[vent.col][vent.row],
                       "a vent does not match its cell");
    }

    // What the writer makes, the reader takes back. A cellsize that "%f"
    // prints as 0.000000 cannot be written in this format at all.
    if (formatFixed(model.frame.header.cellsize, 6) == "0.000000")
        return 0;
    const std::string base = scratchDir() + "/saved";
    FUZZ_CHECK(writeDoubleGrid(model.altitude, model.ncols, model.nrows, base.c_str(), 0, "Morphology",
                               model.frame.header) == 1,
               lastFileError());
    CAModel again;
    resetGlobals();
    FUZZ_CHECK(readMorphology((base + "_000000000000_Morphology.stt").c_str(), again) == 1, lastFileError());
    FUZZ_CHECK(again.ncols == model.ncols && again.nrows == model.nrows, "size changed");
    for (int c = 0; c < model.ncols; ++c)
        for (int r = 0; r < model.nrows; ++r)
            FUZZ_CHECK(writtenValueMatches(model.altitude[c][r], again.altitude[c][r]),
                       "value changed by more than the written precision");
    return 0;
}

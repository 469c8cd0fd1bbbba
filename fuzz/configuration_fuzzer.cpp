// The whole configuration loader over a family of files made from one input:
// the input is cut at each "\n%%\n" into the .cfg and its companions, in the
// order below; a part that is missing leaves its file out. A configuration
// that loads is stepped a few times (the model must stand whatever the files
// held), saved, and must load again from what was saved.

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/NumberText.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char *const kParts[] = {"",           "_Morphology", "_Vents",       "_EmissionRate",
                              "_RealEvent", "_Thickness",  "_Temperature", "_SolidifiedLavaThickness"};
const char *const kExtensions[] = {".cfg", ".stt", ".stt", ".txt", ".stt", ".stt", ".stt", ".stt"};
constexpr size_t kPartCount = sizeof kParts / sizeof kParts[0];
constexpr std::string_view kSeparator = "\n%%\n";
constexpr int kSteps = 3;

void resetGlobals()
{
    morphologyHeader = AsciiGridHeader();
    lastGridHeader = AsciiGridHeader();
    loadedFiles.clear();
    clearFileError();
}

bool allFinite(double **grid, int ncols, int nrows)
{
    for (int c = 0; c < ncols; ++c)
        for (int r = 0; r < nrows; ++r)
            if (!std::isfinite(grid[c][r]))
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    resetGlobals();
    const std::string dir = scratchSubdir("in");
    std::string_view input(reinterpret_cast<const char *>(data), size);
    // The step number in the name decides between a fresh start and a resume;
    // take it from the input's length so both are reached.
    const std::string stem = dir + (size % 2 ? "/c_000000000005" : "/c_000000000000");
    for (size_t part = 0; part < kPartCount && input.data(); ++part) {
        const size_t cut = input.find(kSeparator);
        const std::string_view bytes = input.substr(0, cut);
        writeScratch("in/" + stem.substr(dir.size() + 1) + kParts[part] + kExtensions[part], bytes);
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kSeparator.size());
    }

    CAModel model;
    if (!readConfiguration((stem + ".cfg").c_str(), model)) {
        FUZZ_CHECK(!lastFileError().empty(), "a rejected configuration gives no reason");
        return 0;
    }
    FUZZ_CHECK(lastFileError().empty(), "a loaded configuration left a reason");
    FUZZ_CHECK(model.hasGrids() && model.ncols == model.frame.header.ncols &&
                   model.nrows == model.frame.header.nrows,
               "the grids do not match the morphology header");
    for (const Vent &vent : model.vents)
        FUZZ_CHECK(model.cellInGrid(vent.col, vent.row), "a vent lies outside the grid");

    // Saved as loaded, it loads again: the files of a save are always valid,
    // unless "%f" prints the cellsize as 0 (no such grid can be written).
    if (formatFixed(model.frame.header.cellsize, 6) != "0.000000" &&
        allFinite(model.altitude, model.ncols, model.nrows)) {
        const std::string out = scratchSubdir("out");
        FUZZ_CHECK(writeConfiguration((out + "/s").c_str(), model) == 1, lastFileError());
        CAModel again;
        std::string saved;
        stepFileName(out + "/s", model.currentStep, "", ".cfg", saved);
        FUZZ_CHECK(readConfiguration(saved.c_str(), again) == 1, lastFileError());
        FUZZ_CHECK(again.ncols == model.ncols && again.nrows == model.nrows &&
                       again.vents.size() == model.vents.size() &&
                       again.emissionRates.size() == model.emissionRates.size() &&
                       (again.realEvent != nullptr) == (model.realEvent != nullptr),
                   "the saved configuration reads back different");
    }

    if (model.currentStep > 0)
        model.initResume();
    else
        model.initFreshStart();
    for (int step = 0; step < kSteps; ++step) {
        ++model.currentStep;
        model.transitionStep();
    }
    return 0;
}

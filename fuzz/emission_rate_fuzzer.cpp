// The emission-rate reader on arbitrary bytes, against a loaded vents map with
// vents 1, 2 (on two cells) and 7. A rejected file leaves a reason and the
// time, records and vents' rates as they were; an accepted one gives every
// vent its rates and survives a save and a second load.

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/FileError.h"
#include "core/ParametersFile.h"
#include "core/VentsFile.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A 4 by 3 morphology whose last cell is NODATA; the vents map below marks that same cell -9999.
const char kMorphology[] = "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
                           "NODATA_value -9999\n"
                           "10 11 12 13\n20 21 22 23\n30 31 32 -9999\n";
// Vent 2 sits on two cells, so the checks see whether every cell of one id receives the same
// rates; the 0 cells carry no vent.
const char kVents[] = "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
                      "NODATA_value -9999\n"
                      "0 0 0 2\n0 1 0 0\n7 0 2 -9999\n";

CAModel &loadedModel()
{
    // Built once per process and never freed, so every input reuses the same loaded grids; a fixed
    // map that fails to load stops the run through propertyFailed.
    static CAModel *model = [] {
        auto *m = new CAModel;
        if (!readMorphology(writeScratch("m.stt", kMorphology).c_str(), *m) ||
            !readVents(writeScratch("v.stt", kVents).c_str(), *m))
            propertyFailed("the fixed vents map loads", lastFileError());
        return m;
    }();
    return *model;
}

bool sameRecords(const std::vector<EmissionRate> &a, const std::vector<EmissionRate> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].ventId != b[i].ventId || a[i].rates != b[i].rates)
            return false;
    return true;
}

bool sameVents(const std::vector<Vent> &a, const std::vector<Vent> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].col != b[i].col || a[i].row != b[i].row || a[i].id != b[i].id || a[i].rates != b[i].rates)
            return false;
    return true;
}

bool rateMatches(double a, double b)
{
    return std::fabs(a - b) <= 5e-7 + std::fabs(a) * 1e-15;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Loading here makes a broken fixed map fail before the first input rather than inside one.
    loadedModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CAModel &model = loadedModel();
    // Known state before each input: rates that no file can give (NaN is rejected).
    model.emissionTime = 4242;
    model.emissionRates = {EmissionRate{1, {-1.5}}};
    // Each vent's second rate is its own id, so rates moved from one vent to another would also
    // show in sameVents.
    for (Vent &vent : model.vents)
        vent.rates = {-2.5, double(vent.id)};
    // Snapshots of the sentinel state, taken before the read, for the rejected-file checks.
    const std::vector<Vent> vents = model.vents;
    const std::vector<EmissionRate> records = model.emissionRates;
    // Clearing the loaded record and the error first means the checks below see only what this
    // read left.
    loadedFiles.erase("Emission Rate File");
    clearFileError();

    const std::string path = writeScratch("e.txt", std::string(reinterpret_cast<const char *>(data), size));
    if (!readEmissionRate(path.c_str(), model)) {
        FUZZ_CHECK(!lastFileError().empty(), "a rejected file gives no reason");
        FUZZ_CHECK(model.emissionTime == 4242, "a rejected file changed the emission time");
        FUZZ_CHECK(sameRecords(model.emissionRates, records), "a rejected file changed the records");
        FUZZ_CHECK(sameVents(model.vents, vents), "a rejected file changed the vents");
        FUZZ_CHECK(loadedFiles.count("Emission Rate File") == 0, "recorded as loaded");
        return 0;
    }
    for (const Vent &vent : model.vents) {
        const EmissionRate *last = nullptr;
        for (const EmissionRate &record : model.emissionRates)
            if (record.ventId == vent.id)
                last = &record;
        // Later blocks for the same vent override earlier ones, so each vent must carry the rates
        // of the last record with its id. A vent with no record leaves last null, and the check
        // fails.
        FUZZ_CHECK(last && last->rates == vent.rates, "a vent lacks the rates of its last block");
    }
    for (const EmissionRate &record : model.emissionRates)
        for (double rate : record.rates)
            FUZZ_CHECK(std::isfinite(rate), "a rate is not finite");

    const uint32_t time = model.emissionTime;
    const std::vector<EmissionRate> read = model.emissionRates;
    const std::string base = scratchDir() + "/saved";
    // Step 0 fixes the saved name to the base plus _000000000000_EmissionRate.txt, which is the
    // path read back below.
    model.currentStep = 0;
    FUZZ_CHECK(writeEmissionRate(model, base.c_str(), "EmissionRate") == 1, lastFileError());
    FUZZ_CHECK(readEmissionRate((base + "_000000000000_EmissionRate.txt").c_str(), model) == 1,
               lastFileError());
    FUZZ_CHECK(model.emissionTime == time, "the emission time changed on the round trip");
    FUZZ_CHECK(model.emissionRates.size() == read.size(), "blocks changed on the round trip");
    // Blocks are compared index by index, so the writer must keep their order.
    for (size_t i = 0; i < read.size(); ++i) {
        const std::vector<double> &a = read[i].rates;
        const std::vector<double> &b = model.emissionRates[i].rates;
        FUZZ_CHECK(read[i].ventId == model.emissionRates[i].ventId, "vent number changed");
        // A block with no rate is written as "[EMISSION_RATE]" followed by the
        // next tag: read back, it stays empty, or takes the single 0 when "[END]" follows.
        if (a.empty()) {
            FUZZ_CHECK(b.empty() || (b.size() == 1 && b[0] == 0), "an empty block changed");
            continue;
        }
        FUZZ_CHECK(a.size() == b.size(), "the number of rates changed");
        for (size_t k = 0; k < a.size(); ++k)
            FUZZ_CHECK(rateMatches(a[k], b[k]), "a rate changed by more than six decimals");
    }
    return 0;
}

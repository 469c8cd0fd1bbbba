// The parameters reader on arbitrary bytes. A rejected file leaves a reason
// and every field as it was; an accepted one is written and read back to the
// same values (to the printed precision).

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/FileError.h"
#include "core/ParametersFile.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The seventeen fields, read as raw bytes so that any change shows.
std::vector<unsigned char> fields(const CAModel &m)
{
    // Each field's bytes are appended in a fixed order, so comparing two of these vectors is exact
    // to the bit. An unchanged NaN still compares equal, which == on doubles would not give.
    std::vector<unsigned char> bytes;
    auto add = [&bytes](const auto &value) {
        const auto *p = reinterpret_cast<const unsigned char *>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    };
    add(m.maximumSteps);
    add(m.stoppingThreshold);
    add(m.refreshingStep);
    add(m.thicknessVisualThreshold);
    add(m.Pclock);
    add(m.PTsol);
    add(m.PTvent);
    add(m.PrTsol);
    add(m.PrTvent);
    add(m.PhcTsol);
    add(m.PhcTvent);
    add(m.Pcool);
    add(m.Prho);
    add(m.Pepsilon);
    add(m.Psigma);
    add(m.Pcv);
    add(m.algorithm);
    return bytes;
}

// "%f" keeps six decimals; "%e" (Psigma) seven significant digits.
bool fixedMatches(double a, double b)
{
    // Allows half a unit in the sixth decimal: 1.2345674 prints as 1.234567 and differs by 4e-7.
    // The relative term allows for values too large to keep six decimals in a double.
    return std::fabs(a - b) <= 5e-7 + std::fabs(a) * 1e-15;
}
bool exponentMatches(double a, double b)
{
    // Seven significant digits keep the value within a relative 5e-7, inside this 1e-6:
    // 5.6703749e-8 printed as 5.670375e-08 differs by 1e-15, a relative 2e-8.
    return std::fabs(a - b) <= std::fabs(a) * 1e-6;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Globals left by the previous input are cleared, so the checks on a rejection see only this
    // read.
    loadedFiles.clear();
    clearFileError();
    const std::string path = writeScratch("p.cfg", std::string(reinterpret_cast<const char *>(data), size));

    CAModel model;
    // Sentinel values, so any field overwritten before the read failed shows in the byte
    // comparison.
    model.maximumSteps = -7;
    model.Pclock = 12.5;
    model.Psigma = 3.25;
    model.algorithm = kAlgorithmProp;
    const std::vector<unsigned char> before = fields(model);
    if (!readParameters(path.c_str(), model)) {
        FUZZ_CHECK(!lastFileError().empty(), "a rejected file gives no reason");
        FUZZ_CHECK(fields(model) == before, "a rejected file changed the parameters");
        FUZZ_CHECK(loadedFiles.empty(), "a rejected file was recorded as loaded");
        return 0;
    }
    // An accepted file may name only one of the three known rules.
    FUZZ_CHECK(model.algorithm == kAlgorithmMin || model.algorithm == kAlgorithmProp ||
                   model.algorithm == kAlgorithmBingham,
               "unknown algorithm");

    const std::string copy = scratchDir() + "/q.cfg";
    // The copy goes to another file and is read into a fresh model, so nothing from the first read
    // carries over.
    FUZZ_CHECK(writeParameters(copy.c_str(), model) == 1, lastFileError());
    CAModel again;
    FUZZ_CHECK(readParameters(copy.c_str(), again) == 1, lastFileError());
    // Integer fields and the rule are printed exactly, so they must match exactly.
    FUZZ_CHECK(again.maximumSteps == model.maximumSteps && again.refreshingStep == model.refreshingStep &&
                   again.algorithm == model.algorithm,
               "integers or the algorithm changed");
    // The thirteen doubles compared with the six-decimal tolerance; Psigma is left out because it
    // gets its own relative check.
    const double CAModel::*fixed[] = {&CAModel::stoppingThreshold,
                                      &CAModel::thicknessVisualThreshold,
                                      &CAModel::Pclock,
                                      &CAModel::PTsol,
                                      &CAModel::PTvent,
                                      &CAModel::PrTsol,
                                      &CAModel::PrTvent,
                                      &CAModel::PhcTsol,
                                      &CAModel::PhcTvent,
                                      &CAModel::Pcool,
                                      &CAModel::Prho,
                                      &CAModel::Pepsilon,
                                      &CAModel::Pcv};
    for (const double CAModel::*field : fixed)
        FUZZ_CHECK(fixedMatches(model.*field, again.*field), "a number changed on the round trip");
    FUZZ_CHECK(exponentMatches(model.Psigma, again.Psigma), "Psigma changed on the round trip");
    return 0;
}

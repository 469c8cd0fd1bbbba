#include "core/Configuration.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/FileError.h"
#include "core/Grid.h"
#include "core/NumberText.h"
#include "core/ParametersFile.h"
#include "core/SaveTransaction.h"
#include "core/TextFile.h"
#include "core/TextUtil.h"
#include "core/TokenReader.h"
#include "core/VentsFile.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr size_t kStepDigits = 12;
constexpr size_t kExtensionLength = 4; // ".cfg"

bool exists(const char *path)
{
    struct stat info {};
    return stat(path, &info) == 0;
}

// Jobs on threads of their own, joined by join() or on the way out. A job
// that cannot get a thread is reported as not started, for the caller to run.
class ParallelReads {
public:
    ParallelReads() = default;
    ParallelReads(const ParallelReads &) = delete;
    ParallelReads &operator=(const ParallelReads &) = delete;
    ~ParallelReads() { join(); }

    template <typename Job> void start(Job job)
    {
        try {
            threads_.emplace_back(std::move(job));
            started_.push_back(true);
        } catch (const std::system_error &) {
            started_.push_back(false);
        }
    }
    bool started(size_t i) const { return i < started_.size() && started_[i]; }
    void join()
    {
        for (std::thread &thread : threads_)
            if (thread.joinable())
                thread.join();
    }

private:
    std::vector<std::thread> threads_;
    std::vector<bool> started_;
};

bool readGridHeaderOf(const std::string &path, AsciiGridHeader &header)
{
    FileErrorScope scope;
    FilePtr file = openForReading(path);
    if (!file)
        return false;
    TokenReader reader(file.get(), path);
    const bool ok = readGridHeaderFields(header, reader) == kHeaderValid;
    clearFileError(); // the terrain's own read reports any fault
    return ok;
}

} // namespace

bool stepFileName(const std::string &baseName, long long step, const std::string &substateName,
                  const std::string &extension, std::string &out)
{
    std::string name = baseName;
    if (step >= 0) {
        char digits[kMaxFormattedLength];
        const size_t length = size_t(formatInt(digits, step) - digits);
        if (length > kStepDigits)
            return false;
        name += '_';
        name.append(kStepDigits - length, '0');
        name.append(digits, length);
    }
    if (!substateName.empty()) {
        name += '_';
        name += substateName;
    }
    name += extension;
    out = std::move(name);
    return true;
}

std::string companionFileName(const std::string &cfgPath, const std::string &substateName,
                              const std::string &extension)
{
    const size_t stem = cfgPath.size() > kExtensionLength ? cfgPath.size() - kExtensionLength : 0;
    return cfgPath.substr(0, stem) + "_" + substateName + extension;
}

int stepFromFileName(const std::string &path)
{
    std::string_view stem(path);
    stem = stem.substr(0, stem.size() > kExtensionLength ? stem.size() - kExtensionLength : 0);
    if (stem.size() > kStepDigits)
        stem = stem.substr(stem.size() - kStepDigits);
    bool overflow = false;
    const int32_t step = atoiC(stem, &overflow);
    // A step count is never negative; "-5" or an overflow is no step number.
    return overflow || step < 0 ? 0 : step;
}

void strrev(char *text)
{
    if (!text)
        return;
    size_t i = 0;
    size_t j = std::strlen(text);
    while (j > i + 1) {
        --j;
        const char c = text[i];
        text[i] = text[j];
        text[j] = c;
        ++i;
    }
}

int readConfiguration(const char *path, CAModel &model)
{
    FileErrorScope scope;
    std::string parametersPath = path;
    if (!readParameters(path, model)) {
        // A base name without step and extension stands for its step-0 file.
        const std::string firstError = lastFileError();
        clearFileError();
        parametersPath += "_000000000000.cfg";
        if (!readParameters(parametersPath.c_str(), model)) {
            // A path that exists, or names a .cfg, was meant as the parameters
            // file itself: its own fault is the one to report, not the one of
            // "<path>_000000000000.cfg".
            if (exists(path) || endsWithNoCase(path, ".cfg")) {
                clearFileError();
                setFileError(firstError);
            }
            return 0;
        }
        clearFileError();
    }
    const std::string &P = parametersPath;
    const std::string morphology = companionFileName(P, "Morphology", ".stt");
    // The lava grids need only the terrain's header: they are read on threads
    // of their own while the terrain is read, and written into the model once
    // it is there. Joined on every way out.
    struct LavaGrid {
        const char *substate;
        const char *label;
        double **CAModel::*grid;
        double **CAModel::*second;
    };
    const LavaGrid lavaGrids[] = {
        {"Thickness", "Lava Thickness File", &CAModel::thickness, &CAModel::thicknessNext},
        {"Temperature", "Temperature File", &CAModel::temperature, &CAModel::temperatureNext},
        {"SolidifiedLavaThickness", "Solidified Lava File", &CAModel::solidified, nullptr},
    };
    GridFileLoad lava[std::size(lavaGrids)];
    ParallelReads reads;
    AsciiGridHeader terrain;
    const bool early = readGridHeaderOf(morphology, terrain);
    for (size_t i = 0; i < std::size(lavaGrids); ++i) {
        lava[i].path = companionFileName(P, lavaGrids[i].substate, ".stt");
        if (early)
            reads.start([&load = lava[i], terrain] { loadGridFile(load, terrain); });
    }

    if (!readMorphology(morphology.c_str(), model))
        return 0;
    if (!readVents(companionFileName(P, "Vents", ".stt").c_str(), model))
        return 0;
    if (!readEmissionRate(companionFileName(P, "EmissionRate", ".txt").c_str(), model))
        return 0;

    // The real event and the lava state are optional: a missing or
    // inconsistent file leaves the grid as the morphology load made it.
    readRealEvent(companionFileName(P, "RealEvent", ".stt").c_str(), model);
    reads.join();
    for (size_t i = 0; i < std::size(lavaGrids); ++i) {
        if (!reads.started(i))
            loadGridFile(lava[i], morphologyHeader);
        const LavaGrid &g = lavaGrids[i];
        commitGridFile(lava[i], model.*g.grid, g.second ? model.*g.second : nullptr, model.ncols, model.nrows,
                       &model.stateBox);
        loadedFiles[g.label] = lava[i].path;
    }
    clearFileError();

    model.currentStep = stepFromFileName(P);
    loadedFiles["Parameters File"] = path;
    return 1;
}

int writeConfiguration(const char *baseName, const CAModel &model, SavePrecision precision)
{
    FileErrorScope scope;
    if (!model.hasGrids() || morphologyHeader.ncols != model.ncols || morphologyHeader.nrows != model.nrows) {
        setFileError(std::string(baseName) + ": there is no loaded morphology to save");
        return 0;
    }
    const int step = model.currentStep;
    const int ncols = model.ncols;
    const int nrows = model.nrows;
    std::string parametersPath;
    if (!stepFileName(baseName, step, "", ".cfg", parametersPath)) {
        setFileError(std::string(baseName) + ": no file name for step " + std::to_string(step));
        return 0;
    }
    SaveTransaction save(baseName);
    if (!save.begin())
        return 0;
    const char *temp = save.temporaryBase().c_str();
    // Every grid carries the morphology's coordinate system, as GIS tools
    // look for it: a .prj of the grid's own name. Without one, a .prj left by
    // an earlier save of the same name goes, or the family would claim a
    // coordinate system its morphology no longer has.
    auto writeProjection = [&](const char *substate) {
        if (morphologyProjection.empty()) {
            save.remove(substate, ".prj", step);
            return true;
        }
        return writeProjectionFile(save.add(substate, ".prj", step), morphologyProjection);
    };
    // Registered before it is written, so that a half-written file is removed too.
    auto writeDouble = [&](double **grid, const char *substate) {
        save.add(substate, ".stt", step);
        return writeDoubleGrid(grid, ncols, nrows, temp, step, substate, morphologyHeader, precision) == 1 &&
               writeProjection(substate);
    };

    bool ok = true;
    ok = writeParameters(save.add("", ".cfg", step).c_str(), model, precision) == 1;
    ok = ok && writeDouble(model.altitude, "Morphology");
    if (ok) {
        int32_t **map = allocIntGrid(ncols, nrows);
        ventsToMap(map, ncols, nrows, model.vents);
        save.add("Vents", ".stt", step);
        ok = writeIntGrid(map, ncols, nrows, temp, step, "Vents", morphologyHeader, precision) == 1 &&
             writeProjection("Vents");
        freeGrid(map, ncols);
    }
    if (ok) {
        save.add("EmissionRate", ".txt", step);
        ok = writeEmissionRate(model, temp, "EmissionRate", precision) == 1;
    }
    if (ok) {
        if (model.realEvent) {
            ok = writeDouble(model.realEvent, "RealEvent");
        } else {
            save.remove("RealEvent", ".stt", step);
            save.remove("RealEvent", ".prj", step);
        }
    }
    ok = ok && writeDouble(model.thickness, "Thickness") && writeDouble(model.temperature, "Temperature") &&
         writeDouble(model.solidified, "SolidifiedLavaThickness");
    if (ok) {
        double **total = allocDoubleGrid(ncols, nrows);
        addGrids(total, model.thickness, model.solidified, ncols, nrows);
        ok = writeDouble(total, "TotalLavaThickness");
        freeGrid(total, ncols);
    }
    if (!ok) {
        // Why a write failed, said of the file the user asked for.
        const std::string reason = save.aboutTarget(lastFileError());
        clearFileError();
        setFileError(reason.empty() ? std::string(baseName) + ": the configuration could not be written"
                                    : reason);
        return 0;
    }
    return save.commit() ? 1 : 0;
}

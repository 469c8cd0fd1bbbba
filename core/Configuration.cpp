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

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

std::string configurationName(const std::string &config)
{
    std::string name = std::filesystem::path(config).filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0)
        name.erase(name.size() - 4);
    // The step: "_" and twelve digits.
    if (name.size() > 13 && name[name.size() - 13] == '_' &&
        std::all_of(name.end() - 12, name.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        name.erase(name.size() - 13);
    return name;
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
            loadGridFile(lava[i], model.frame.header);
        const LavaGrid &g = lavaGrids[i];
        commitGridFile(lava[i], model.*g.grid, g.second ? model.*g.second : nullptr, model.frame.header,
                       &model.stateBox);
        loadedFiles[g.label] = lava[i].path;
    }
    clearFileError();

    model.currentStep = stepFromFileName(P);
    loadedFiles["Parameters File"] = path;
    return 1;
}

std::vector<ConfigurationFile> configurationFiles(const std::string &cfgPath)
{
    struct Companion {
        const char *role, *substate, *extension;
    };
    static constexpr Companion kCompanions[] = {
        {"Morphology File", "Morphology", ".stt"},
        {"Vents File", "Vents", ".stt"},
        {"Emission Rate File", "EmissionRate", ".txt"},
        {"Real Event File", "RealEvent", ".stt"},
        {"Lava Thickness File", "Thickness", ".stt"},
        {"Temperature File", "Temperature", ".stt"},
        {"Solidified Lava File", "SolidifiedLavaThickness", ".stt"},
    };
    std::vector<ConfigurationFile> files;
    for (const Companion &c : kCompanions)
        files.push_back({c.role, companionFileName(cfgPath, c.substate, c.extension)});
    return files;
}

namespace {

// What every configuration holds, in every save: the parameters, the
// morphology, the vents and the emission rates, each grid with the frame's
// coordinate system in a .prj of its own name, as GIS tools look for it.
// Without a coordinate system, a .prj left by an earlier save of the same
// name goes, or the family would claim one its morphology no longer has.
class ConfigurationWriter {
public:
    ConfigurationWriter(SaveTransaction &save, const GridFrame &frame, int step, SavePrecision precision)
        : save_(save), frame_(frame), step_(step), precision_(precision)
    {
    }

    bool grid(double **values, const char *substate)
    {
        save_.add(substate, ".stt", step_); // registered first: a half-written file goes too
        return writeDoubleGrid(values, frame_.header.ncols, frame_.header.nrows,
                               save_.temporaryBase().c_str(), step_, substate, frame_.header,
                               precision_) == 1 &&
               projection(substate);
    }

    bool terrain(const CAModel &model, double **altitude)
    {
        const int ncols = frame_.header.ncols;
        const int nrows = frame_.header.nrows;
        if (writeParameters(save_.add("", ".cfg", step_).c_str(), model, precision_) != 1 ||
            !grid(altitude, "Morphology"))
            return false;
        int32_t **map = allocIntGrid(ncols, nrows);
        ventsToMap(map, ncols, nrows, model.vents);
        save_.add("Vents", ".stt", step_);
        const bool vents = writeIntGrid(map, ncols, nrows, save_.temporaryBase().c_str(), step_, "Vents",
                                        frame_.header, precision_) == 1;
        freeGrid(map, ncols);
        if (!vents || !projection("Vents"))
            return false;
        save_.add("EmissionRate", ".txt", step_);
        return writeEmissionRate(model, save_.temporaryBase().c_str(), "EmissionRate", precision_) == 1;
    }

    // A grid this save does not have: an earlier one of the same name goes.
    void without(const char *substate)
    {
        save_.remove(substate, ".stt", step_);
        save_.remove(substate, ".prj", step_);
    }

    // Why a write failed, said of the file the user asked for.
    void reportFailure(const char *baseName)
    {
        const std::string reason = save_.aboutTarget(lastFileError());
        clearFileError();
        setFileError(reason.empty() ? std::string(baseName) + ": the configuration could not be written"
                                    : reason);
    }

private:
    bool projection(const char *substate)
    {
        if (frame_.projection.empty()) {
            save_.remove(substate, ".prj", step_);
            return true;
        }
        return writeProjectionFile(save_.add(substate, ".prj", step_), frame_.projection);
    }

    SaveTransaction &save_;
    const GridFrame &frame_;
    int step_;
    SavePrecision precision_;
};

const char *const kLavaSubstates[] = {"Thickness", "Temperature", "SolidifiedLavaThickness",
                                      "TotalLavaThickness"};

} // namespace

int writeConfiguration(const char *baseName, const CAModel &model, SavePrecision precision)
{
    FileErrorScope scope;
    const AsciiGridHeader &header = model.frame.header;
    if (!model.hasGrids() || header.ncols != model.ncols || header.nrows != model.nrows) {
        setFileError(std::string(baseName) + ": there is no loaded morphology to save");
        return 0;
    }
    const int step = model.currentStep;
    std::string parametersPath;
    if (!stepFileName(baseName, step, "", ".cfg", parametersPath)) {
        setFileError(std::string(baseName) + ": no file name for step " + std::to_string(step));
        return 0;
    }
    SaveTransaction save(baseName);
    if (!save.begin())
        return 0;
    ConfigurationWriter files(save, model.frame, step, precision);
    bool ok = files.terrain(model, model.altitude);
    if (ok) {
        if (model.realEvent)
            ok = files.grid(model.realEvent, "RealEvent");
        else
            files.without("RealEvent");
    }
    ok = ok && files.grid(model.thickness, "Thickness") && files.grid(model.temperature, "Temperature") &&
         files.grid(model.solidified, "SolidifiedLavaThickness");
    if (ok) {
        double **total = allocDoubleGrid(model.ncols, model.nrows);
        addGrids(total, model.thickness, model.solidified, model.ncols, model.nrows);
        ok = files.grid(total, "TotalLavaThickness");
        freeGrid(total, model.ncols);
    }
    if (!ok) {
        files.reportFailure(baseName);
        return 0;
    }
    return save.commit() ? 1 : 0;
}

int writeNewConfiguration(const char *baseName, const CAModel &model, const GridFrame &frame,
                          double **altitude, std::vector<std::string> &written)
{
    FileErrorScope scope;
    written.clear();
    SaveTransaction save(baseName);
    if (!save.begin(SaveTransaction::Folder::Create))
        return 0;
    ConfigurationWriter files(save, frame, 0, SavePrecision::Default);
    if (!files.terrain(model, altitude)) {
        files.reportFailure(baseName);
        return 0;
    }
    // No lava yet: the state of an earlier configuration of this name would be read with the new terrain.
    files.without("RealEvent");
    for (const char *substate : kLavaSubstates)
        files.without(substate);
    if (!save.commit())
        return 0;
    written = save.targets();
    return 1;
}

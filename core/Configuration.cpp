#include "core/Configuration.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Grid.h"
#include "core/ParametersFile.h"
#include "core/ReadError.h"
#include "core/TokenReader.h"
#include "core/VentsFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kStepDigits = 12;
constexpr size_t kExtensionLength = 4; // ".cfg"

bool isRegularFile(const char *path)
{
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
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
    ReadErrorScope scope;
    std::string parametersPath = path;
    if (!readParameters(path, model)) {
        // A base name without step and extension stands for its step-0 file.
        const std::string firstError = lastReadError();
        clearReadError();
        parametersPath += "_000000000000.cfg";
        if (!readParameters(parametersPath.c_str(), model)) {
            if (isRegularFile(path)) {
                clearReadError();
                setReadError(firstError);
            }
            return 0;
        }
        clearReadError();
    }
    const std::string &P = parametersPath;
    if (!readMorphology(companionFileName(P, "Morphology", ".stt").c_str(), model))
        return 0;
    if (!readVents(companionFileName(P, "Vents", ".stt").c_str(), model))
        return 0;
    if (!readEmissionRate(companionFileName(P, "EmissionRate", ".txt").c_str(), model))
        return 0;

    // The real event and the lava state are optional: a missing or
    // inconsistent file leaves the grid as the morphology load made it.
    readRealEvent(companionFileName(P, "RealEvent", ".stt").c_str(), model);
    const std::string thickness = companionFileName(P, "Thickness", ".stt");
    readCheckedGrid(thickness.c_str(), model.thickness, model.thicknessNext, model.ncols,
                    model.nrows);
    loadedFiles["Lava Thickness File"] = thickness;
    const std::string temperature = companionFileName(P, "Temperature", ".stt");
    readCheckedGrid(temperature.c_str(), model.temperature, model.temperatureNext, model.ncols,
                    model.nrows);
    loadedFiles["Temperature File"] = temperature;
    const std::string solidified = companionFileName(P, "SolidifiedLavaThickness", ".stt");
    readCheckedGrid(solidified.c_str(), model.solidified, nullptr, model.ncols, model.nrows);
    loadedFiles["Solidified Lava File"] = solidified;
    clearReadError();

    model.currentStep = stepFromFileName(P);
    loadedFiles["Parameters File"] = path;
    return 1;
}

namespace {

// The files of one save, written under a private temporary base in the target
// folder and moved into place only when every one of them is complete and on
// disk. Until commit() succeeds the previous configuration is untouched; a
// failure removes every temporary file.
class SaveTransaction {
public:
    explicit SaveTransaction(std::string baseName) : base_(std::move(baseName)) {}
    ~SaveTransaction() { discard(); }
    SaveTransaction(const SaveTransaction &) = delete;
    SaveTransaction &operator=(const SaveTransaction &) = delete;

    // Reserves a unique temporary base beside the target files.
    bool begin()
    {
        const std::filesystem::path folder = std::filesystem::path(base_).parent_path();
        std::string pattern = (folder / ".qorvel-save-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            setReadError(base_ + ": cannot create a file in its folder: " + std::strerror(errno));
            return false;
        }
        close(fd);
        placeholder_ = pattern;
        return true;
    }

    const std::string &temporaryBase() const { return placeholder_; }

    // A file written (or being written) under the temporary base that becomes
    // `substate` + `extension` of the real base.
    void add(const std::string &substate, const std::string &extension, int step)
    {
        Entry entry;
        stepFileName(placeholder_, step, substate, extension, entry.temporary);
        stepFileName(base_, step, substate, extension, entry.target);
        entries_.push_back(std::move(entry));
    }

    // A file of an earlier save that this one does not have (a real event
    // that is no longer loaded): removed with the commit, so the saved family
    // never mixes two states.
    void remove(const std::string &substate, const std::string &extension, int step)
    {
        Entry entry;
        stepFileName(base_, step, substate, extension, entry.target);
        struct stat info {};
        if (lstat(entry.target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            entries_.push_back(std::move(entry));
    }

    // Why a write failed, said of the file the user asked for.
    void reportWriteFailure() const
    {
        std::string reason = lastReadError();
        clearReadError();
        const std::string::size_type at = reason.find(placeholder_);
        if (at != std::string::npos)
            reason.replace(at, placeholder_.size(), base_);
        setReadError(reason.empty() ? base_ + ": the configuration could not be written" : reason);
    }

    bool commit()
    {
        for (const Entry &entry : entries_) {
            if (!entry.temporary.empty() && !syncFile(entry.temporary)) {
                setReadError(entry.target + ": cannot be flushed to disk: " + std::strerror(errno));
                return false;
            }
        }
        // Each replaced file is kept under a second name until every rename
        // went through, so that a rename failing half-way can be undone.
        size_t done = 0;
        for (; done < entries_.size(); ++done) {
            Entry &entry = entries_[done];
            struct stat info {};
            entry.existed = lstat(entry.target.c_str(), &info) == 0;
            if (entry.existed) {
                const std::string backup = placeholder_ + "-previous-" + std::to_string(done);
                if (link(entry.target.c_str(), backup.c_str()) == 0)
                    entry.backup = backup;
            }
            const int moved = entry.temporary.empty()
                                  ? unlink(entry.target.c_str())
                                  : std::rename(entry.temporary.c_str(), entry.target.c_str());
            if (moved != 0) {
                setReadError(entry.target + ": cannot be replaced: " + std::strerror(errno));
                break;
            }
            entry.temporary.clear();
            entry.committed = true;
        }
        if (done < entries_.size()) {
            rollBack();
            return false;
        }
        for (Entry &entry : entries_) {
            if (!entry.backup.empty())
                unlink(entry.backup.c_str());
            entry.backup.clear();
        }
        syncFolder();
        return true;
    }

private:
    struct Entry {
        std::string temporary; // empty for a removal, or once renamed
        std::string target;
        std::string backup;
        bool existed = false;
        bool committed = false;
    };

    static bool syncFile(const std::string &path)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = fsync(fd) == 0;
        const int error = errno;
        close(fd);
        errno = error;
        return ok;
    }

    // Makes the renames themselves durable.
    void syncFolder() const
    {
        std::string folder = std::filesystem::path(base_).parent_path().string();
        if (folder.empty())
            folder = ".";
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }

    void rollBack()
    {
        for (Entry &entry : entries_) {
            if (entry.committed) {
                // Without a second name (a file system without hard links)
                // a replaced file cannot come back; the new one is kept then.
                if (!entry.backup.empty())
                    std::rename(entry.backup.c_str(), entry.target.c_str());
                else if (!entry.existed)
                    unlink(entry.target.c_str());
                entry.backup.clear();
                entry.committed = false;
            } else if (!entry.backup.empty()) {
                unlink(entry.backup.c_str());
                entry.backup.clear();
            }
        }
        syncFolder();
    }

    void discard()
    {
        for (const Entry &entry : entries_) {
            if (!entry.temporary.empty())
                unlink(entry.temporary.c_str());
            if (!entry.backup.empty())
                unlink(entry.backup.c_str());
        }
        entries_.clear();
        if (!placeholder_.empty())
            unlink(placeholder_.c_str());
    }

    std::string base_;
    std::string placeholder_;
    std::vector<Entry> entries_;
};

} // namespace

int writeConfiguration(const char *baseName, const CAModel &model, SavePrecision precision)
{
    ReadErrorScope scope;
    if (!model.hasGrids() || morphologyHeader.ncols != model.ncols ||
        morphologyHeader.nrows != model.nrows) {
        setReadError(std::string(baseName) + ": there is no loaded morphology to save");
        return 0;
    }
    const int step = model.currentStep;
    const int ncols = model.ncols;
    const int nrows = model.nrows;
    std::string parametersPath;
    if (!stepFileName(baseName, step, "", ".cfg", parametersPath)) {
        setReadError(std::string(baseName) + ": no file name for step " + std::to_string(step));
        return 0;
    }
    SaveTransaction save(baseName);
    if (!save.begin())
        return 0;
    const std::string &tempBase = save.temporaryBase();
    const char *temp = tempBase.c_str();
    // Every grid carries the morphology's coordinate system, as GIS tools
    // look for it: a .prj of the grid's own name. Without one, a .prj left by
    // an earlier save of the same name goes, or the family would claim a
    // coordinate system its morphology no longer has.
    auto writeProjection = [&](const char *substate) {
        if (morphologyProjection.empty()) {
            save.remove(substate, ".prj", step);
            return true;
        }
        save.add(substate, ".prj", step);
        std::string name;
        stepFileName(tempBase, step, substate, ".prj", name);
        return writeProjectionFile(name, morphologyProjection);
    };
    // Registered before it is written, so that a half-written file is removed too.
    auto writeDouble = [&](double **grid, const char *substate) {
        save.add(substate, ".stt", step);
        return writeDoubleGrid(grid, ncols, nrows, temp, step, substate, morphologyHeader, precision) == 1 &&
               writeProjection(substate);
    };

    bool ok = true;
    save.add("", ".cfg", step);
    std::string parametersTemp;
    stepFileName(tempBase, step, "", ".cfg", parametersTemp);
    ok = writeParameters(parametersTemp.c_str(), model, precision) == 1;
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
    ok = ok && writeDouble(model.thickness, "Thickness") &&
         writeDouble(model.temperature, "Temperature") &&
         writeDouble(model.solidified, "SolidifiedLavaThickness");
    if (ok) {
        double **total = allocDoubleGrid(ncols, nrows);
        addGrids(total, model.thickness, model.solidified, ncols, nrows);
        ok = writeDouble(total, "TotalLavaThickness");
        freeGrid(total, ncols);
    }
    if (!ok) {
        save.reportWriteFailure();
        return 0;
    }
    return save.commit() ? 1 : 0;
}

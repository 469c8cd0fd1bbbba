#pragma once

// What makes a study the study it is, so that --resume continues only the
// study its checkpoint was written for: the meaning of its JSON file (parsed,
// so that reformatting it changes nothing) and the bytes of every file the
// study reads (configuration, grids, DEM, rasters). Each input is kept under
// a name of its role, so that a refused resume can say which one changed.

#include <cstdint>
#include <string>
#include <vector>

namespace ensemble {

struct StudyInput {
    std::string role; // "SPEC", "configuration", "Morphology File", "DEM", ...
    std::string path; // for messages only: a study moved elsewhere is the same study
    uint64_t digest = 0;
};

class StudyIdentity {
public:
    // The study file's meaning: its JSON, keys sorted, numbers in one form
    // (1e3 and 1000 alike), without the top-level `ignoredKeys` (those that
    // change only how finished members are read, never what runs). False
    // with one line when it cannot be read.
    bool addSpec(const std::string &specPath, std::string &error,
                 const std::vector<std::string> &ignoredKeys = {});
    // The bytes of a file. False with one line when it cannot be read.
    bool addFile(const std::string &role, const std::string &path, std::string &error);
    // A raster's files as GDAL lists them: the first under `role`, each
    // companion under "<role> companion <file name>".
    bool addFiles(const std::string &role, const std::vector<std::string> &paths, std::string &error);
    // A file that may be absent (a .prj beside a grid): absent counts as empty.
    void addOptionalFile(const std::string &role, const std::string &path);
    void addValue(const std::string &role, const std::string &value);

    const std::vector<StudyInput> &inputs() const { return inputs_; }
    // One number for all of it.
    uint64_t key() const;

private:
    std::vector<StudyInput> inputs_;
};

// The configuration `configuration` (a .cfg or the base name that stands for
// its step-0 file) and every companion grid the last readConfiguration read,
// with the morphology's .prj. False with one line when the .cfg cannot be read.
bool addConfigurationFiles(StudyIdentity &identity, const std::string &configuration, std::string &error);

// "" when `now` is the study `stored` was made for; otherwise what changed,
// as the end of a sentence: "its DEM (dem.tif) changed".
std::string identityChange(const std::vector<StudyInput> &stored, const std::vector<StudyInput> &now);

// FNV-1a over bytes, 64 bits.
uint64_t fingerprintBytes(const unsigned char *data, size_t size, uint64_t hash = 1469598103934665603ull);

} // namespace ensemble

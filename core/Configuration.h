#pragma once

#include "core/GridFrame.h"
#include "core/SavePrecision.h"

#include <string>
#include <vector>

class CAModel;

// base + "_" + step padded to 12 digits + ("_" + substate) + extension.
// Returns false (and leaves out untouched) when the step needs more than 12
// characters; a negative step leaves the step part out.
bool stepFileName(const std::string &baseName, long long step, const std::string &substateName,
                  const std::string &extension, std::string &out);
// cfgPath without its last four characters + "_" + substate + extension.
std::string companionFileName(const std::string &cfgPath, const std::string &substateName,
                              const std::string &extension);
// The step number in the twelve characters before the extension (as atoi
// reads them); 0 when there is none, or when it is negative or beyond int32.
int stepFromFileName(const std::string &path);
// The name a configuration goes by: its file or base name without folder,
// step and extension ("runs/etna_000000001080.cfg" -> "etna").
std::string configurationName(const std::string &config);
void strrev(char *text);

int readConfiguration(const char *path, CAModel &model);

// The files of a configuration besides its .cfg (given by path), each with
// the role the desktop lists it under ("Morphology File", ...). The real
// event and the lava grids are optional and may not exist.
struct ConfigurationFile {
    std::string role;
    std::string path;
};
std::vector<ConfigurationFile> configurationFiles(const std::string &cfgPath);
int writeConfiguration(const char *baseName, const CAModel &model,
                       SavePrecision precision = SavePrecision::Default);
// A configuration made anew (step 0) from a terrain in `frame`: the
// parameters, vents and emission rates of `model` (which needs no grids), the
// altitude given. It has no lava yet; the lava grids and real event of an
// earlier configuration of the same name are removed. The folder is made
// when missing. `written` receives the files' names.
int writeNewConfiguration(const char *baseName, const CAModel &model, const GridFrame &frame,
                          double **altitude, std::vector<std::string> &written);

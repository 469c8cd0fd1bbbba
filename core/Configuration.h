#pragma once

#include "core/SavePrecision.h"

#include <string>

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
void strrev(char *text);

int readConfiguration(const char *path, CAModel &model);
int writeConfiguration(const char *baseName, const CAModel &model,
                       SavePrecision precision = SavePrecision::Default);

#pragma once

#include "core/SavePrecision.h"
#include "core/Vent.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class CAModel;
class TokenReader;

// A rejected file leaves the vents as they were.
int readVents(const char *path, CAModel &model);
bool ventsMapIsValid(int32_t **ventsMap, int ncols, int nrows, double noDataValue);
void ventsFromMap(int32_t **ventsMap, int ncols, int nrows, std::vector<Vent> &vents);
// Vents whose cell lies outside the map are skipped.
void ventsToMap(int32_t **ventsMap, int ncols, int nrows, const std::vector<Vent> &vents);

// A rejected file leaves emissionTime, emissionRates and the vents' rates as they were.
int readEmissionRate(const char *path, CAModel &model);
int readEmissionRateFile(FILE *file, uint32_t &emissionTime, std::vector<EmissionRate> &emissionRates,
                         std::vector<Vent> &vents);
// The same over a reader that names the file in error texts.
int readEmissionRateFile(TokenReader &reader, uint32_t &emissionTime,
                         std::vector<EmissionRate> &emissionRates, std::vector<Vent> &vents);
int attachEmissionRates(const std::vector<EmissionRate> &emissionRates, std::vector<Vent> &vents);
bool writeEmissionRateFile(FILE *file, uint32_t emissionTime, const std::vector<EmissionRate> &emissionRates,
                           SavePrecision precision = SavePrecision::Default);
int writeEmissionRate(const CAModel &model, const char *baseName, const char *substateName,
                      SavePrecision precision = SavePrecision::Default);

double emissionThisStep(const Vent &vent, double elapsedTime, double Pclock, uint32_t emissionTime,
                        double cellArea);

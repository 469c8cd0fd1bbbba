#pragma once

// The vents and emission records as a vent is added on a cell or removed from
// it: plain list edits, so that the model receives both lists at once.

#include "core/Vent.h"

#include <vector>

namespace ventedit {

// What each emission interval of a new vent's record holds, in cubic map
// units per second (m³/s on a grid in metres): a small effusive vent that
// the vents editor then sets to the real figures.
constexpr double kDefaultEmissionRate = 1.0;

// The largest id of the vents and the records, plus 1; 1 when there is none.
int suggestedVentId(const std::vector<Vent> &vents, const std::vector<EmissionRate> &rates);
// The distinct ids of the vents and the records, in increasing order.
std::vector<int> ventIds(const std::vector<Vent> &vents, const std::vector<EmissionRate> &rates);
// The index of the vent on (col, row), -1 when the cell has none.
int ventAt(const std::vector<Vent> &vents, int col, int row);

// A vent of the given id on (col, row), which must not hold one yet. An id
// with a record shares it (a fissure); a new id gets a record of as many
// intervals as the longest record (at least one), each kDefaultEmissionRate.
// The vents stay in the loader's order, column by column.
void addVent(std::vector<Vent> &vents, std::vector<EmissionRate> &rates, int col, int row, int id);
// Removes the vent on (col, row); its id's record goes with the last vent of
// that id. False when the cell holds no vent.
bool removeVent(std::vector<Vent> &vents, std::vector<EmissionRate> &rates, int col, int row);

} // namespace ventedit

#pragma once

// The colours that tie each vent to its emission curve: the emission-rate
// plot draws curve i in emissionCurveColor, and the vent markers wear the
// colour of their vent's curve, in the window and in the runner's pictures.

#include "core/Vent.h"

#include <cstddef>
#include <vector>

class VentMarkers;

// Curve i of a plot with `records` curves: red falls, green and blue rise with
// i, so that no curve is pure red or pure cyan and one curve alone is grey.
void emissionCurveColor(std::size_t i, std::size_t records, double rgb[3]);

// Each marker takes the colour of the first record of its vent; markers of
// vents without a record keep theirs.
void colourVentMarkers(VentMarkers &markers, const std::vector<EmissionRate> &rates);

#pragma once

// The emission-rate plot of the left dock: one curve per emission record, the
// rate of each emission interval against simulated time.

#include "core/Vent.h"

#include <cstddef>
#include <vector>

class vtkXYPlotActor;

namespace emissionplot {

// Curve i of a plot with `records` curves: red falls, green and blue rise with
// i, so that no curve is pure red or pure cyan and one curve alone is grey.
void curveColor(std::size_t i, std::size_t records, double rgb[3]);

// Upper end of the time axis when the plot is built: 23 emission intervals.
double initialTimeSpan(double emissionTime);

// A new plot actor for the records; the caller owns the returned reference.
// Curve i is record i, its x values k * emissionTime and its y values the
// rates; the y range follows the data.
vtkXYPlotActor *build(const std::vector<EmissionRate> &records, double emissionTime);

} // namespace emissionplot

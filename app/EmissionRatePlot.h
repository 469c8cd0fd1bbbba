#pragma once

// The emission-rate plot of the left dock: one curve per emission record, the
// rate of each emission interval against simulated time.

#include "core/Vent.h"

#include <vector>

class QVTKOpenGLNativeWidget;
class vtkXYPlotActor;

namespace emissionplot {

// Upper end of the time axis when the plot is built: 23 emission intervals.
double initialTimeSpan(double emissionTime);

// A new plot actor for the records; the caller owns the returned reference.
// Curve i is record i, its x values k * emissionTime and its y values the
// rates; the y range follows the data. Curve i is drawn in
// emissionCurveColor(i, records.size()), the colour of its vent's markers.
vtkXYPlotActor *build(const std::vector<EmissionRate> &records, double emissionTime);

// A new plot of the records in the widget's first renderer (a white one is
// added when there is none), in place of `shown` (null at first), whose
// reference is released. The caller owns the returned reference.
vtkXYPlotActor *show(QVTKOpenGLNativeWidget *widget, vtkXYPlotActor *shown,
                     const std::vector<EmissionRate> &records, double emissionTime);

} // namespace emissionplot

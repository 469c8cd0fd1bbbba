#pragma once

// The emission-rate plot of the left dock: one curve per emission record, the
// rate of each emission interval against simulated time.

#include "core/Vent.h"

#include <map>
#include <string>
#include <vector>

class QVTKOpenGLNativeWidget;
class vtkXYPlotActor;

namespace emissionplot {

// Default size of the plot's texts, in pixels.
constexpr int kDefaultLabelPixels = 13;

// The rate axis runs from 0 to a third above the largest rate (to 1 when no
// rate is positive), so that a small change never looks like a fall to zero.
double rateAxisTop(const std::vector<EmissionRate> &records);

// The unit of the time axis for a schedule `spanSeconds` long: seconds up to
// 2 minutes, minutes up to 2 hours, hours up to 2 days, then days, so that the
// tick labels stay short enough to stand apart.
struct TimeUnit {
    double seconds;
    const char *name;
};
TimeUnit timeAxisUnit(double spanSeconds);

// A new plot actor for the records; the caller owns the returned reference.
// Curve i is record i drawn as steps: rate k holds from k * emissionTime to
// (k + 1) * emissionTime, as the vent emits it. Curve i is drawn in
// emissionCurveColor(i, records.size()), the colour of its vent's markers.
// A time marker (EmissionPlotActor::addTimeMarker) at time 0 is the last curve; the
// time axis covers the whole schedule, in timeAxisUnit of its length. Titles and tick labels are
// labelPixels high.
// `cells` gives the number of cells of each vent id with more than one (a
// fissure): every cell emits the plotted rate, and the legend says so.
vtkXYPlotActor *build(const std::vector<EmissionRate> &records, double emissionTime,
                      int labelPixels = kDefaultLabelPixels, const std::map<int, int> &cells = {});

// "Vent 3", or "Vent 3 (each of 2 cells)" for a fissure.
std::string curveLabel(int ventId, const std::map<int, int> &cells);

// The cells of each vent id.
std::map<int, int> cellsPerVent(const std::vector<Vent> &vents);

// A new plot of the records in the widget's first renderer (a white one is
// added when there is none), in place of `shown` (null at first), whose
// reference is released; the time marker stays where it was. Its texts take
// the widget's font size. The caller owns the returned reference.
vtkXYPlotActor *show(QVTKOpenGLNativeWidget *widget, vtkXYPlotActor *shown,
                     const std::vector<EmissionRate> &records, double emissionTime,
                     const std::map<int, int> &cells = {});

} // namespace emissionplot

#pragma once

// What the main window does with the emission-rate plot once it is built:
// the time axis follows the run, and the window's reference goes with it.

class vtkXYPlotActor;

namespace plotview {

// After a step to `seconds`: the axis starts there and its end moves on by
// one refresh interval, so the curves of the time still to come stay in view.
void followStep(vtkXYPlotActor *plot, double seconds, double refreshInterval);

// Drops the reference the plot was built with; null is ignored.
void release(vtkXYPlotActor *plot);

} // namespace plotview

#pragma once

// The emission-rate plot's actor: an XY plot that also marks the simulated
// time with a vertical line (its last curve) and keeps the whole emission
// schedule in view on its time axis.

#include <vtkSmartPointer.h>
#include <vtkXYPlotActor.h>

class vtkDoubleArray;

class EmissionPlotActor : public vtkXYPlotActor {
public:
    static EmissionPlotActor *New();

    // Adds the marker as curve `input`, after every other curve, at time 0,
    // reaching from 0 to `top` on the rate axis. The other curves end at
    // scheduleEnd at the latest.
    void addTimeMarker(int input, double top, double scheduleEnd);
    // Moves the marker to `seconds`. The time axis runs from 0 to the end of
    // the schedule, or on to the marker once it is past that end.
    void markTime(double seconds);
    double markedTime() const { return marked; }
    // The time axis counts in units of this many seconds (60 for minutes);
    // the curves' times are given in those units, the marker's in seconds.
    // Set before addTimeMarker.
    void setSecondsPerUnit(double seconds) { secondsPerUnit = seconds > 0 ? seconds : 1; }
    double getSecondsPerUnit() const { return secondsPerUnit; }

    vtkTypeMacro(EmissionPlotActor, vtkXYPlotActor)

protected:
    EmissionPlotActor() = default;
    ~EmissionPlotActor() override = default;

private:
    EmissionPlotActor(const EmissionPlotActor &) = delete;
    void operator=(const EmissionPlotActor &) = delete;

    vtkSmartPointer<vtkDoubleArray> markerTimes;
    double scheduleEnd = 0;
    double marked = 0;
    double secondsPerUnit = 1;
};

namespace plotview {

// The marker of an emission plot moved to `seconds`; other plots are left.
void markTime(vtkXYPlotActor *plot, double seconds);

// Where an emission plot's marker stands; 0 for other plots and null.
double markedTime(vtkXYPlotActor *plot);

// Drops the reference the plot was built with; null is ignored.
void release(vtkXYPlotActor *plot);

} // namespace plotview

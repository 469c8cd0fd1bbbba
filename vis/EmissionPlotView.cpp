/*
 * Implements the emission plot actor. addTimeMarker appends a two-point curve, a vertical line
 * from rate 0 to top, whose shared time lives in markerTimes. markTime moves both points of that
 * line and widens the time axis as needed. markTime also works before a marker exists, then only
 * setting the axis. The plotview helpers apply these to any XY plot actor and do nothing for
 * actors of another class.
 */
#include "vis/EmissionPlotView.h"

#include <vtkDataObject.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>

#include <algorithm>

vtkStandardNewMacro(EmissionPlotActor);

namespace {

const char *const kMarkerLabel = "Now";

} // namespace

void EmissionPlotActor::addTimeMarker(int input, double top, double end)
{
    scheduleEnd = end;
    markerTimes = vtkSmartPointer<vtkDoubleArray>::New();
    markerTimes->SetNumberOfTuples(2);
    markerTimes->SetValue(0, 0);
    markerTimes->SetValue(1, 0);
    vtkNew<vtkDoubleArray> rates;
    rates->SetNumberOfTuples(2);
    rates->SetValue(0, 0);
    rates->SetValue(1, top);
    vtkNew<vtkFieldData> fields;
    fields->AddArray(markerTimes);
    fields->AddArray(rates);
    vtkNew<vtkDataObject> marker;
    marker->SetFieldData(fields);

    AddDataObjectInput(marker);
    SetDataObjectXComponent(input, 0);
    SetDataObjectYComponent(input, 1);
    SetPlotColor(input, 1, 0, 0);
    SetPlotLabel(input, kMarkerLabel);
    markTime(0);
}

void EmissionPlotActor::markTime(double seconds)
{
    marked = seconds;
    if (markerTimes) {
        // Both points share one time so the line stays vertical; seconds 90 with 60 seconds per
        // unit plots at 1.5.
        markerTimes->SetValue(0, seconds / secondsPerUnit);
        markerTimes->SetValue(1, seconds / secondsPerUnit);
        markerTimes->Modified();
    }
    // An axis of zero length draws nothing: a schedule without rates still
    // gets one.
    SetXRange(0, std::max({scheduleEnd, seconds, 1.0}) / secondsPerUnit);
    Modified();
}

namespace plotview {

void markTime(vtkXYPlotActor *plot, double seconds)
{
    if (auto *emission = EmissionPlotActor::SafeDownCast(plot))
        emission->markTime(seconds);
}

double markedTime(vtkXYPlotActor *plot)
{
    auto *emission = EmissionPlotActor::SafeDownCast(plot);
    return emission ? emission->markedTime() : 0;
}

void release(vtkXYPlotActor *plot)
{
    if (plot)
        plot->Delete();
}

} // namespace plotview

#include "vis/EmissionPlotView.h"

#include <vtkXYPlotActor.h>

namespace plotview {

void followStep(vtkXYPlotActor *plot, double seconds, double refreshInterval)
{
    double range[2];
    plot->GetXRange(range);
    plot->SetXRange(seconds, range[1] + refreshInterval);
    plot->Modified();
}

void release(vtkXYPlotActor *plot)
{
    if (plot)
        plot->Delete();
}

} // namespace plotview

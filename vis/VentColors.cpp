/*
 * Colours emission curves by index and vent markers by their vent's curve.
 */
#include "vis/VentColors.h"

#include "vis/VentMarkers.h"

#include <vtkActor.h>
#include <vtkProperty.h>

void emissionCurveColor(std::size_t i, std::size_t records, double rgb[3])
{
    // f lies strictly between 0 and 1: with 3 curves, curve 0 has f 0.25 and colour (0.75, 0.25,
    // 0.25).
    const double f = static_cast<double>(i + 1) / static_cast<double>(records + 1);
    rgb[0] = 1 - f;
    rgb[1] = f;
    rgb[2] = f;
}

void colourVentMarkers(VentMarkers &markers, const std::vector<EmissionRate> &rates)
{
    const std::vector<int> &ids = markers.getVentIds();
    for (std::size_t m = 0; m < ids.size(); ++m) {
        for (std::size_t i = 0; i < rates.size(); ++i) {
            if (rates[i].ventId != ids[m])
                continue;
            double rgb[3];
            emissionCurveColor(i, rates.size(), rgb);
            // Cones and triangles are indexed like the vent ids, since addVent adds one of each
            // per vent.
            markers.getCones()[m]->GetProperty()->SetColor(rgb);
            markers.getTriangles()[m]->GetProperty()->SetColor(rgb);
            break;
        }
    }
}

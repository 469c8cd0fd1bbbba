#include "vis/SouthCamera.h"

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <algorithm>

namespace {

constexpr double kViewElevation = 50;
// Margin left around the scene, in view coordinates (-1 to 1 across the picture).
constexpr double kViewMargin = 0.06;

} // namespace

void lookFromTheSouth(vtkRenderer *renderer, double right)
{
    double b[6];
    renderer->ComputeVisiblePropBounds(b);
    if (!(b[0] <= b[1] && b[2] <= b[3] && b[4] <= b[5]))
        return;
    const double centre[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    vtkCamera *camera = renderer->GetActiveCamera();
    // Altitude is y; rows, and so z, grow southwards.
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0], centre[1], centre[2] + 1);
    camera->SetViewUp(0, 1, 0);
    camera->Elevation(kViewElevation);
    camera->OrthogonalizeViewUp();
    renderer->ResetCamera(b);

    // ResetCamera fits the box's enclosing sphere, which leaves a flat DEM
    // small and under the colour bar: zoom and shift the picture until the
    // box's corners span the free space. Perspective makes each round close
    // in rather than land; a few suffice.
    const double left = -1 + kViewMargin, top = 1 - kViewMargin;
    right -= kViewMargin;
    double shiftX = 0, shiftY = 0;
    for (int round = 0; round < 6; ++round) {
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (int i = 0; i < 8; ++i) {
            renderer->SetWorldPoint(b[i & 1], b[2 + ((i >> 1) & 1)], b[4 + ((i >> 2) & 1)], 1);
            renderer->WorldToView();
            const double *v = renderer->GetViewPoint();
            x0 = std::min(x0, v[0]);
            x1 = std::max(x1, v[0]);
            y0 = std::min(y0, v[1]);
            y1 = std::max(y1, v[1]);
        }
        if (!(x1 > x0 && y1 > y0))
            break;
        shiftX += (x0 + x1) / 2 - (left + right) / 2;
        shiftY += (y0 + y1) / 2;
        camera->SetWindowCenter(shiftX, shiftY);
        camera->Zoom(std::min((right - left) / (x1 - x0), 2 * top / (y1 - y0)));
    }
    renderer->ResetCameraClippingRange(b);
}

// The colours that tie the vent markers to the emission-rate plot's curves,
// which the window and the runner's pictures share.

#include "vis/VentColors.h"
#include "vis/VentMarkers.h"

#include <gtest/gtest.h>
#include <vtkNew.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <array>

namespace {

using Rgb = std::array<double, 3>;

Rgb curve(std::size_t i, std::size_t records)
{
    Rgb rgb;
    emissionCurveColor(i, records, rgb.data());
    return rgb;
}

Rgb colourOf(vtkActor *actor)
{
    const double *rgb = actor->GetProperty()->GetColor();
    return {rgb[0], rgb[1], rgb[2]};
}

TEST(VentColors, CurvesRunFromRedTowardsCyan)
{
    EXPECT_EQ(curve(0, 1), (Rgb{0.5, 0.5, 0.5}));
    EXPECT_EQ(curve(0, 3), (Rgb{0.75, 0.25, 0.25}));
    EXPECT_EQ(curve(2, 3), (Rgb{0.25, 0.75, 0.75}));
}

TEST(VentColors, EachMarkerWearsTheCurveOfItsVentsFirstRecord)
{
    vtkNew<vtkRenderer> renderer3d;
    vtkNew<vtkRenderer> renderer2d;
    VentMarkers markers;
    for (int id : {2, 5, 2, 9})
        markers.addVent(id, 0, 0, 0, 1, renderer3d, 0, 0, renderer2d);
    const Rgb unpaintedCone = colourOf(markers.getCones()[3]);
    const Rgb unpaintedTriangle = colourOf(markers.getTriangles()[3]);

    // Vent 2 has two records: the first one's curve is its colour.
    colourVentMarkers(markers, {{5, {1}}, {2, {1}}, {2, {3}}});

    const Rgb expected[] = {curve(1, 3), curve(0, 3), curve(1, 3)};
    for (std::size_t m = 0; m < 3; ++m) {
        EXPECT_EQ(colourOf(markers.getCones()[m]), expected[m]) << "marker " << m;
        EXPECT_EQ(colourOf(markers.getTriangles()[m]), expected[m]) << "marker " << m;
    }
    // A vent without a record keeps its markers' colours.
    EXPECT_EQ(colourOf(markers.getCones()[3]), unpaintedCone);
    EXPECT_EQ(colourOf(markers.getTriangles()[3]), unpaintedTriangle);
}

} // namespace

/*
 * Turns emission records into a VTK step plot for the left dock. show finds the widget's first
 * renderer and reads the time marked on the previous plot. It then removes and frees that plot and
 * passes build the records with a text size in device pixels. build sizes the rate axis with
 * rateAxisTop and the time axis with timeAxisUnit, then draws each record as a step curve with its
 * vent's colour and legend label. The time marker is added after the curves. cellsPerVent and
 * curveLabel supply the legend's note for vents with several cells.
 */
#include "app/EmissionRatePlot.h"

#include "vis/EmissionPlotView.h"
#include "vis/VentColors.h"

#include <QFontInfo>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkAxisActor2D.h>
#include <vtkCoordinate.h>
#include <vtkDataObject.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTextProperty.h>
#include <vtkXYPlotActor.h>

#include <algorithm>
#include <string>

namespace emissionplot {

double rateAxisTop(const std::vector<EmissionRate> &records)
{
    // Starts at 0, so negative rates never lower the top. Example: a largest rate of 20 gives a
    // top of 27. No records, or only rates of 0 or below, give 1, so the axis never has zero
    // height.
    double largest = 0;
    for (const EmissionRate &record : records)
        for (double rate : record.rates)
            largest = std::max(largest, rate);
    // The headroom keeps the curves clear of the legend in the top corner.
    return largest > 0 ? largest * 1.35 : 1.0;
}

TimeUnit timeAxisUnit(double spanSeconds)
{
    // The first unit in which the span is at most 120 units wins. Example: 10800 s is over 120 s
    // and over 7200 s but within 432000 s, so it is shown in hours. A span past 120 days still
    // gets days, and a zero or negative span gets seconds.
    static const TimeUnit units[] = {{1, "s"}, {60, "min"}, {3600, "h"}, {86400, "d"}};
    for (const TimeUnit &unit : units)
        if (spanSeconds <= 120 * unit.seconds)
            return unit;
    return units[3];
}

std::string curveLabel(int ventId, const std::map<int, int> &cells)
{
    std::string label = "Vent " + std::to_string(ventId);
    const auto it = cells.find(ventId);
    // An id missing from the map, or counted once, keeps the short label.
    if (it != cells.end() && it->second > 1)
        label += " (each of " + std::to_string(it->second) + " cells)";
    return label;
}

std::map<int, int> cellsPerVent(const std::vector<Vent> &vents)
{
    std::map<int, int> cells;
    // Counts the entries that share an id: two Vent entries with id 3 give {3: 2}.
    for (const Vent &vent : vents)
        ++cells[vent.id];
    return cells;
}

vtkXYPlotActor *build(const std::vector<EmissionRate> &records, double emissionTime, int labelPixels,
                      const std::map<int, int> &cells)
{
    EmissionPlotActor *plot = EmissionPlotActor::New();
    vtkTextProperty *text = plot->GetTitleTextProperty();
    text->SetColor(0, 0, 0);
    text->BoldOff();
    text->ItalicOff();
    text->SetFontSize(labelPixels);
    // The title's text property is reused for the axis titles and tick labels, so the black colour
    // and labelPixels size above apply to all three.
    plot->SetAxisTitleTextProperty(text);
    plot->SetAxisLabelTextProperty(text);
    // Otherwise the axes scale their texts with the plot's size, to a few
    // pixels in the dock.
    for (vtkAxisActor2D *axis : {plot->GetXAxisActor2D(), plot->GetYAxisActor2D()}) {
        axis->UseFontSizeFromPropertyOn();
        axis->SetFontFactor(2.0);
        axis->SetLabelFactor(1.0);
    }
    // Short tick labels, few enough on the time axis to stand apart.
    plot->SetLabelFormat("%g");
    plot->SetNumberOfXLabels(4);
    plot->SetLegendPosition(0.7, 0.75);
    plot->SetLegendPosition2(0.28, 0.22);

    // The time axis covers the longest record. Example: 3 rates and an emissionTime of 3600 s give
    // 10800 s, shown in hours. step is then 1, so the rates sit on 0-1, 1-2 and 2-3.
    std::size_t longest = 0;
    for (const EmissionRate &record : records)
        longest = std::max(longest, record.rates.size());
    const double scheduleEnd = static_cast<double>(longest) * emissionTime;
    const TimeUnit unit = timeAxisUnit(scheduleEnd);
    plot->setSecondsPerUnit(unit.seconds);
    const double step = emissionTime / unit.seconds;

    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::vector<double> &rates = records[i].rates;
        vtkNew<vtkDoubleArray> x;
        vtkNew<vtkDoubleArray> y;
        // Two points per rate, at the interval's start and end with the same height. Consecutive
        // rates therefore meet in a vertical jump, and each interval shows as a flat step.
        x->SetNumberOfTuples(2 * static_cast<vtkIdType>(rates.size()));
        y->SetNumberOfTuples(2 * static_cast<vtkIdType>(rates.size()));
        for (std::size_t k = 0; k < rates.size(); ++k) {
            const auto start = 2 * static_cast<vtkIdType>(k);
            x->SetValue(start, static_cast<double>(k) * step);
            x->SetValue(start + 1, static_cast<double>(k + 1) * step);
            y->SetValue(start, rates[k]);
            y->SetValue(start + 1, rates[k]);
        }
        vtkNew<vtkFieldData> fields;
        fields->AddArray(x);
        fields->AddArray(y);
        vtkNew<vtkDataObject> curve;
        curve->SetFieldData(fields);

        // The input index is the curve's place in AddDataObjectInput order; the component, colour
        // and label setters below refer to it.
        const int input = static_cast<int>(i);
        plot->AddDataObjectInput(curve);
        plot->SetDataObjectXComponent(input, 0);
        plot->SetDataObjectYComponent(input, 1);
        double rgb[3];
        emissionCurveColor(i, records.size(), rgb);
        plot->SetPlotColor(input, rgb);
        plot->SetPlotLabel(input, curveLabel(records[i].ventId, cells).c_str());
    }
    const double top = rateAxisTop(records);
    // The marker comes after every curve and is given the number of curves, the rate axis top and
    // the schedule's end in seconds.
    plot->addTimeMarker(static_cast<int>(records.size()), top, scheduleEnd);

    plot->SetXTitle((std::string("Time(") + unit.name + ")").c_str());
    // A rate: per second, which the bare cubic metres left out.
    plot->SetYTitle("Lava T.(m3/s)");
    // Above the axis, the title leaves the plot its width.
    plot->SetYTitlePositionToTop();
    plot->GetProperty()->SetColor(0, 0, 0);
    // Points are placed by the values in the x arrays, not by their indices, so each step falls at
    // its time.
    plot->SetXValuesToValue();
    plot->SetYRange(0, top);
    plot->PlotLinesOff();
    plot->PlotCurveLinesOn();
    plot->PlotPointsOn();
    plot->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    plot->GetPosition2Coordinate()->SetCoordinateSystemToNormalizedViewport();
    // The rate's title stands above the axis: the top tenth is its room.
    plot->SetWidth(0.9);
    plot->SetHeight(0.84);
    // With the corner at 0.05, 0.03, the plot reaches 0.95 across and 0.87 up, leaving the top 13%
    // of the viewport above it.
    plot->SetPosition(0.05, 0.03);
    plot->LegendOn();
    plot->PickableOff();
    plot->GetProperty()->SetColor(0, 0, 0);
    plot->GetProperty()->SetPointSize(3);
    plot->GetProperty()->SetLineWidth(3);
    return plot;
}

vtkXYPlotActor *show(QVTKOpenGLNativeWidget *widget, vtkXYPlotActor *shown,
                     const std::vector<EmissionRate> &records, double emissionTime,
                     const std::map<int, int> &cells)
{
    vtkRenderWindow *window = widget->renderWindow();
    vtkRenderer *renderer = window->GetRenderers()->GetFirstRenderer();
    // The marked time is read before the old plot is freed. With no old plot, the new one is
    // marked at 0.
    const double markedTime = shown ? plotview::markedTime(shown) : 0;
    if (shown) {
        if (renderer)
            renderer->RemoveActor2D(shown);
        shown->Delete();
    }
    // The window holds its own reference to an added renderer, so Delete here drops only the one
    // taken by New.
    if (!renderer) {
        renderer = vtkRenderer::New();
        renderer->SetBackground(1, 1, 1);
        window->AddRenderer(renderer);
        renderer->Delete();
    }
    // The render window counts device pixels.
    const int labelPixels =
        static_cast<int>(QFontInfo(widget->font()).pixelSize() * widget->devicePixelRatioF());
    // Example: a 13-pixel font on a display with a pixel ratio of 2 gives 26-pixel texts.
    vtkXYPlotActor *plot = build(records, emissionTime, labelPixels, cells);
    plotview::markTime(plot, markedTime);
    // The new plot is added but not rendered here.
    renderer->AddActor2D(plot);
    return plot;
}

} // namespace emissionplot

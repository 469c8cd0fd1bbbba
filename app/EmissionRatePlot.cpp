#include "app/EmissionRatePlot.h"

#include "vis/VentColors.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkCoordinate.h>
#include <vtkDataObject.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTextProperty.h>
#include <vtkXYPlotActor.h>

#include <string>

namespace emissionplot {

double initialTimeSpan(double emissionTime)
{
    return 23 * emissionTime;
}

vtkXYPlotActor *build(const std::vector<EmissionRate> &records, double emissionTime)
{
    vtkXYPlotActor *plot = vtkXYPlotActor::New();
    vtkTextProperty *text = plot->GetTitleTextProperty();
    text->SetColor(0, 0, 0);
    text->BoldOff();
    text->ItalicOff();
    plot->SetAxisTitleTextProperty(text);
    plot->SetAxisLabelTextProperty(text);

    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::vector<double> &rates = records[i].rates;
        vtkDoubleArray *x = vtkDoubleArray::New();
        vtkDoubleArray *y = vtkDoubleArray::New();
        x->SetNumberOfTuples(static_cast<vtkIdType>(rates.size()));
        y->SetNumberOfTuples(static_cast<vtkIdType>(rates.size()));
        for (std::size_t k = 0; k < rates.size(); ++k) {
            x->SetValue(static_cast<vtkIdType>(k), static_cast<double>(k) * emissionTime);
            y->SetValue(static_cast<vtkIdType>(k), rates[k]);
        }
        vtkFieldData *fields = vtkFieldData::New();
        fields->AddArray(x);
        fields->AddArray(y);
        vtkDataObject *curve = vtkDataObject::New();
        curve->SetFieldData(fields);

        const int input = static_cast<int>(i);
        plot->AddDataObjectInput(curve);
        plot->SetDataObjectXComponent(input, 0);
        plot->SetDataObjectYComponent(input, 1);
        double rgb[3];
        emissionCurveColor(i, records.size(), rgb);
        plot->SetPlotColor(input, rgb);
        plot->SetPlotLabel(input, ("Vent " + std::to_string(records[i].ventId)).c_str());

        x->Delete();
        y->Delete();
        fields->Delete();
        curve->Delete();
    }

    plot->SetXTitle("Time(s)");
    plot->SetYTitle("Lava T.(m3)");
    plot->GetProperty()->SetColor(0, 0, 0);
    plot->SetXValuesToValue();
    plot->SetXRange(0, initialTimeSpan(emissionTime));
    plot->PlotLinesOff();
    plot->PlotCurveLinesOn();
    plot->PlotPointsOn();
    plot->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    plot->GetPosition2Coordinate()->SetCoordinateSystemToNormalizedViewport();
    plot->SetWidth(0.9);
    plot->SetHeight(0.9);
    plot->SetPosition(0.05, 0.05);
    plot->LegendOn();
    plot->PickableOff();
    plot->GetProperty()->SetColor(0, 0, 0);
    plot->GetProperty()->SetPointSize(3);
    plot->GetProperty()->SetLineWidth(3);
    return plot;
}

vtkXYPlotActor *show(QVTKOpenGLNativeWidget *widget, vtkXYPlotActor *shown,
                     const std::vector<EmissionRate> &records, double emissionTime)
{
    vtkRenderWindow *window = widget->renderWindow();
    vtkRenderer *renderer = window->GetRenderers()->GetFirstRenderer();
    if (shown) {
        if (renderer)
            renderer->RemoveActor2D(shown);
        shown->Delete();
    }
    if (!renderer) {
        renderer = vtkRenderer::New();
        renderer->SetBackground(1, 1, 1);
        window->AddRenderer(renderer);
        renderer->Delete();
    }
    vtkXYPlotActor *plot = build(records, emissionTime);
    renderer->AddActor2D(plot);
    return plot;
}

} // namespace emissionplot

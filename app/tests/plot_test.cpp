// The emission-rate plot: what the builder gives the plot actor for a few
// record lists, the plot in the window after a load, the vent markers in the
// curves' colours, the sliding time window and the rebuild after a vents edit.

#include "VentsFixture.h"
#include "WindowHarness.h"

#include "app/EmissionRatePlot.h"
#include "app/ShowEditVentsForm.h"
#include "sim/SimThread.h"
#include "vis/VentMarkers.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkActor2DCollection.h>
#include <vtkAxisActor2D.h>
#include <vtkLegendBoxActor.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSmartPointer.h>
#include <vtkTextProperty.h>
#include <vtkXYPlotActor.h>

#include <QApplication>
#include <QDial>
#include <QDockWidget>
#include <QLabel>
#include <QSurfaceFormat>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <array>

using Color = std::array<double, 3>;
using Colors = std::vector<Color>;
Q_DECLARE_METATYPE(Colors)
Q_DECLARE_METATYPE(std::vector<EmissionRate>)

namespace {

const double kTolerance = 1e-12;

bool near(const Color &a, const double *b)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[static_cast<std::size_t>(c)] - b[c]) > kTolerance)
            return false;
    return true;
}

QString text(const double *rgb)
{
    return QString("(%1, %2, %3)").arg(rgb[0]).arg(rgb[1]).arg(rgb[2]);
}

// Draws the plot alone, off screen, so that it lays out its legend and axes.
void render(vtkXYPlotActor *plot)
{
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    auto window = vtkSmartPointer<vtkRenderWindow>::New();
    window->SetOffScreenRendering(1);
    window->SetSize(300, 200);
    window->AddRenderer(renderer);
    renderer->AddActor2D(plot);
    window->Render();
    renderer->RemoveActor2D(plot);
}

} // namespace

class PlotTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WindowHarness> h;
    QTemporaryDir scratch;

    vtkXYPlotActor *plot() const { return h->window()->getEmissionPlot(); }
    vtkRenderer *plotRenderer() const;
    void loadThreeVents();

private slots:
    void cleanup();

    void curves_data();
    void curves();
    void settingsOfEveryPlot();
    void plotAndMarkersAfterALoad();
    void timeWindowSlidesWithTheReportedSteps();
    void rebuiltAfterAVentsEdit();
};

vtkRenderer *PlotTest::plotRenderer() const
{
    return h->ui()->qvtkWidget_2->renderWindow()->GetRenderers()->GetFirstRenderer();
}

void PlotTest::loadThreeVents()
{
    h = std::make_unique<WindowHarness>();
    QVERIFY(scratch.isValid());
    h->chooseFile(ventsfixture::writeThreeVentConfiguration(QDir(scratch.path())),
                  &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    h->fastRefresh();
}

void PlotTest::cleanup()
{
    h.reset();
}

void PlotTest::curves_data()
{
    QTest::addColumn<std::vector<EmissionRate>>("records");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<Colors>("colors");
    const double third = 1.0 / 3;
    QTest::newRow("none") << std::vector<EmissionRate>{} << QStringList() << std::vector<Color>{};
    QTest::newRow("one") << std::vector<EmissionRate>{{2, {1, 2, 0, 1}}} << QStringList{"Vent 2"}
                         << std::vector<Color>{{0.5, 0.5, 0.5}};
    QTest::newRow("two") << std::vector<EmissionRate>{{7, {4}}, {3, {}}} << QStringList{"Vent 7", "Vent 3"}
                         << std::vector<Color>{{2 * third, third, third}, {third, 2 * third, 2 * third}};
    QTest::newRow("three") << std::vector<EmissionRate>{{1, {5, 6}}, {2, {7}}, {5, {8, 9, 10}}}
                           << QStringList{"Vent 1", "Vent 2", "Vent 5"}
                           << std::vector<Color>{{0.75, 0.25, 0.25}, {0.5, 0.5, 0.5}, {0.25, 0.75, 0.75}};
}

void PlotTest::curves()
{
    QFETCH(std::vector<EmissionRate>, records);
    QFETCH(QStringList, labels);
    QFETCH(Colors, colors);
    vtkSmartPointer<vtkXYPlotActor> plot;
    plot.TakeReference(emissionplot::build(records, 3600));
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(QString(plot->GetPlotLabel(i)), labels[i]);
        const double *rgb = plot->GetPlotColor(i);
        QVERIFY2(near(colors[static_cast<std::size_t>(i)], rgb), qPrintable(text(rgb)));
        QCOMPARE(plot->GetDataObjectXComponent(i), 0);
        QCOMPARE(plot->GetDataObjectYComponent(i), 1);
    }
    double range[2];
    plot->GetXRange(range);
    QCOMPARE(range[0], 0.0);
    QCOMPARE(range[1], 23 * 3600.0);
    if (records.empty())
        return;
    // Drawn, the plot has one legend entry per record, and its y axis reaches
    // the largest rate.
    render(plot);
    vtkLegendBoxActor *legend = plot->GetLegendActor();
    QCOMPARE(legend->GetNumberOfEntries(), labels.size());
    for (int i = 0; i < labels.size(); ++i)
        QCOMPARE(QString(legend->GetEntryString(i)), labels[i]);
    double largest = 0;
    for (const EmissionRate &record : records)
        for (double rate : record.rates)
            largest = std::max(largest, rate);
    if (largest > 0) {
        double *axis = plot->GetYAxisActor2D()->GetRange();
        QVERIFY2(std::max(axis[0], axis[1]) >= largest, qPrintable(text(axis)));
    }
}

void PlotTest::settingsOfEveryPlot()
{
    vtkSmartPointer<vtkXYPlotActor> plot;
    plot.TakeReference(emissionplot::build({{2, {1}}}, 60));
    QCOMPARE(QString(plot->GetXTitle()), QString("Time(s)"));
    QCOMPARE(QString(plot->GetYTitle()), QString("Lava T.(m3)"));
    // The axis texts are set from the title's (the plot keeps copies).
    for (vtkTextProperty *text :
         {plot->GetTitleTextProperty(), plot->GetAxisTitleTextProperty(), plot->GetAxisLabelTextProperty()}) {
        QVERIFY(near({0, 0, 0}, text->GetColor()));
        QVERIFY(!text->GetBold() && !text->GetItalic());
    }
    QVERIFY(near({0, 0, 0}, plot->GetProperty()->GetColor()));
    QCOMPARE(plot->GetProperty()->GetPointSize(), 3.0f);
    QCOMPARE(plot->GetProperty()->GetLineWidth(), 3.0f);
    QCOMPARE(plot->GetXValues(), VTK_XYPLOT_VALUE);
    QVERIFY(!plot->GetPlotLines());
    QVERIFY(plot->GetPlotCurveLines());
    QVERIFY(plot->GetPlotPoints());
    QVERIFY(plot->GetLegend());
    QVERIFY(!plot->GetPickable());
    QCOMPARE(plot->GetWidth(), 0.9);
    QCOMPARE(plot->GetHeight(), 0.9);
    const double *position = plot->GetPosition();
    QCOMPARE(position[0], 0.05);
    QCOMPARE(position[1], 0.05);
    QCOMPARE(plot->GetPositionCoordinate()->GetCoordinateSystem(), VTK_NORMALIZED_VIEWPORT);
}

void PlotTest::plotAndMarkersAfterALoad()
{
    h = std::make_unique<WindowHarness>();
    QVERIFY(!plot());
    QVERIFY(h->ui()->dockWidgetEmissionRate->isHidden());
    loadThreeVents();
    QVERIFY(plot());
    QVERIFY(h->ui()->dockWidgetEmissionRate->isVisible());
    vtkRenderer *renderer = plotRenderer();
    QVERIFY(renderer);
    QVERIFY(near({1, 1, 1}, renderer->GetBackground()));
    QCOMPARE(renderer->GetActors2D()->GetNumberOfItems(), 1);
    QCOMPARE(QString(plot()->GetPlotLabel(0)), QString("Vent 2"));
    QCOMPARE(QString(plot()->GetPlotLabel(1)), QString("Vent 5"));

    // Each marker wears its id's curve colour, whatever the plot computed.
    plot()->SetPlotColor(0, 0.1, 0.2, 0.3);
    plot()->SetPlotColor(1, 0.4, 0.5, 0.6);
    h->chooseFile(QString(), &QORVELPROJECT::loadConfiguration);
    h->window()->on_actionReset_triggered();
    VentMarkers *markers = h->window()->getVentMarkers();
    QCOMPARE(markers->getVentIds(), std::vector<int>({2, 2, 5}));
    const Color curve2 = {2.0 / 3, 1.0 / 3, 1.0 / 3};
    const Color curve5 = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    for (std::size_t m = 0; m < markers->getVentIds().size(); ++m) {
        const Color expected = markers->getVentIds()[m] == 2 ? curve2 : curve5;
        const double *cone = markers->getCones()[m]->GetProperty()->GetColor();
        const double *triangle = markers->getTriangles()[m]->GetProperty()->GetColor();
        QVERIFY2(near(expected, cone), qPrintable(text(cone)));
        QVERIFY2(near(expected, triangle), qPrintable(text(triangle)));
        const double *curve = plot()->GetPlotColor(markers->getVentIds()[m] == 2 ? 0 : 1);
        QVERIFY(near(expected, curve));
    }
}

void PlotTest::timeWindowSlidesWithTheReportedSteps()
{
    loadThreeVents();
    // The load reported step 0 after the dial took Pclock (5 s).
    QDial *dial = h->ui()->dialRefreshTime;
    QCOMPARE(dial->value(), 5);
    double range[2];
    plot()->GetXRange(range);
    QCOMPARE(range[0], 0.0);
    const double top = range[1];
    QVERIFY2(top >= 23 * 60, qPrintable(QString::number(top)));

    // Every reported step moves both ends: the window keeps its width.
    h->window()->runSimulation();
    QTRY_VERIFY_WITH_TIMEOUT(h->window()->getElapsedTimeLabel()->text().contains(" 1 Minute/s"), 20000);
    h->window()->pauseSimulation();
    QTest::qWait(200);
    plot()->GetXRange(range);
    const QStringList parts = h->window()->getElapsedTimeLabel()->text().split(' ');
    const double shown = parts[4].toInt() * 60 + parts[6].toInt();
    QCOMPARE(range[0], shown);
    QCOMPARE(range[1] - range[0], top);

    // A dial value that is no multiple of the clock widens it.
    dial->setValue(7);
    h->window()->updateStep(100);
    h->window()->updateStep(105);
    double after[2];
    plot()->GetXRange(after);
    QCOMPARE(after[0], 105.0);
    QCOMPARE(after[1], range[1] + 2 * 7);
}

void PlotTest::rebuiltAfterAVentsEdit()
{
    loadThreeVents();
    h->window()->updateStep(500);
    ShowEditVentsForm *editor = h->window()->getVentsForm();
    h->window()->showVentsInfo();
    editor->ventClicked(editor->tableWidget->item(0, 0));
    editor->tableWidget_2->item(1, 0)->setText("40");
    editor->applyChange();

    QCOMPARE(plotRenderer()->GetActors2D()->GetNumberOfItems(), 1);
    QCOMPARE(plotRenderer()->GetActors2D()->GetLastActor2D(), static_cast<vtkActor2D *>(plot()));
    double range[2];
    plot()->GetXRange(range);
    QCOMPARE(range[0], 0.0);
    QCOMPARE(range[1], 23 * 60.0);
    // The new rate is drawn: the y axis reaches it.
    h->ui()->qvtkWidget_2->renderWindow()->Render();
    double *axis = plot()->GetYAxisActor2D()->GetRange();
    QVERIFY2(std::max(axis[0], axis[1]) >= 40, qPrintable(text(axis)));
    QVERIFY(h->ui()->dockWidgetEmissionRate->isVisible());
}

int main(int argc, char **argv)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    PlotTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "plot_test.moc"

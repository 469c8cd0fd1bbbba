// The emission-rate plot: what the builder gives the plot actor for a few
// record lists, the plot in the window after a load, the vent markers in the
// curves' colours, the time marker and the rebuild after a vents edit.

#include "VentsFixture.h"
#include "WindowHarness.h"

#include "app/EmissionRatePlot.h"
#include "app/ShowEditVentsForm.h"
#include "sim/SimThread.h"
#include "vis/EmissionPlotView.h"
#include "vis/VentMarkers.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkActor2DCollection.h>
#include <vtkAxisActor2D.h>
#include <vtkCoordinate.h>
#include <vtkImageData.h>
#include <vtkLegendBoxActor.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSmartPointer.h>
#include <vtkStdString.h>
#include <vtkTextProperty.h>
#include <vtkTextRenderer.h>
#include <vtkWindowToImageFilter.h>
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
#include <cstdio>

using Color = std::array<double, 3>;
using Colors = std::vector<Color>;
Q_DECLARE_METATYPE(Colors)
Q_DECLARE_METATYPE(std::vector<EmissionRate>)

namespace {

// Component-wise tolerance, fine enough that computed thirds still match 1.0 / 3 exactly.
const double kTolerance = 1e-12;

// True when each of the three components lies within kTolerance.
bool near(const Color &a, const double *b)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[static_cast<std::size_t>(c)] - b[c]) > kTolerance)
            return false;
    return true;
}

// The time axis's range in seconds, whatever unit it counts in.
void xRangeSeconds(vtkXYPlotActor *plot, double range[2])
{
    plot->GetXRange(range);
    const auto *emission = EmissionPlotActor::SafeDownCast(plot);
    const double unit = emission ? emission->getSecondsPerUnit() : 1;
    range[0] *= unit;
    range[1] *= unit;
}

// Formats a colour for failure messages.
QString text(const double *rgb)
{
    return QString("(%1, %2, %3)").arg(rgb[0]).arg(rgb[1]).arg(rgb[2]);
}

// Draws the plot alone, off screen, so that it lays out its legend and axes,
// and counts the pixels of each given colour (components 0..255).
std::vector<int> render(vtkXYPlotActor *plot, const std::vector<std::array<int, 3>> &colors = {})
{
    // Renders off screen at 300×200 on a white background. The plot is removed afterwards so it
    // can be added to another renderer later.
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    renderer->SetBackground(1, 1, 1);
    auto window = vtkSmartPointer<vtkRenderWindow>::New();
    window->SetOffScreenRendering(1);
    window->SetSize(300, 200);
    window->AddRenderer(renderer);
    renderer->AddActor2D(plot);
    window->Render();
    auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
    grab->SetInput(window);
    grab->Update();
    renderer->RemoveActor2D(plot);

    vtkImageData *image = grab->GetOutput();
    // Reads the grabbed image as unsigned char components.
    const auto *pixels = static_cast<const unsigned char *>(image->GetScalarPointer());
    const int components = image->GetNumberOfScalarComponents();
    std::vector<int> counts(colors.size(), 0);
    // A pixel counts toward a colour when each of its channels is within 8 of it. Grey (128, 128,
    // 128), for example, takes pixels from 120 to 136.
    for (vtkIdType p = 0; p < image->GetNumberOfPoints(); ++p)
        for (std::size_t c = 0; c < colors.size(); ++c) {
            bool same = true;
            for (int k = 0; k < 3; ++k)
                same = same &&
                       std::abs(pixels[p * components + k] - colors[c][static_cast<std::size_t>(k)]) <= 8;
            counts[c] += same ? 1 : 0;
        }
    return counts;
}

} // namespace

// No init is defined: tests that need a window create the harness themselves, directly or through
// loadThreeVents, and cleanup drops it.
class PlotTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WindowHarness> h;
    QTemporaryDir scratch;

    // Null until a configuration has been loaded.
    vtkXYPlotActor *plot() const { return h->window()->getEmissionPlot(); }
    // The first renderer of the emission-rate dock's VTK widget.
    vtkRenderer *plotRenderer() const;
    void loadThreeVents();

private slots:
    void cleanup();

    void curves_data();
    void curves();
    void fissureCurvesSayEveryCellEmitsTheRate();
    void settingsOfEveryPlot();
    void plotAndMarkersAfterALoad();
    void curveAndMarkerDrawnOverTheWholeSchedule_data();
    void curveAndMarkerDrawnOverTheWholeSchedule();
    void timeMarkerFollowsTheReportedSteps();
    void rebuiltAfterAVentsEdit();
    void timeLabelsStandApart_data();
    void timeLabelsStandApart();
};

vtkRenderer *PlotTest::plotRenderer() const
{
    return h->ui()->qvtkWidget_2->renderWindow()->GetRenderers()->GetFirstRenderer();
}

// Replaces any existing harness, then writes the three-vent fixture configuration into scratch and
// loads it.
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

// Labels follow record order, not id order ("Vent 7" before "Vent 3"), and a record with no rates
// still gets a curve. For curve i of n, the expected red is (n−i)/(n+1) and green and blue are
// (i+1)/(n+1). For n = 3 that gives 0.75/0.25, then 0.5, then 0.25/0.75.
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

// A vent id of several cells emits the plotted rate from each of them.
void PlotTest::fissureCurvesSayEveryCellEmitsTheRate()
{
    // Going by the counts asserted below, the first three entries share id 1 and the last one has
    // id 2.
    const std::vector<Vent> vents = {{10, 10, 1, {}}, {11, 10, 1, {}}, {12, 10, 1, {}}, {30, 5, 2, {}}};
    const std::map<int, int> cells = emissionplot::cellsPerVent(vents);
    QCOMPARE(cells.at(1), 3);
    QCOMPARE(cells.at(2), 1);
    vtkSmartPointer<vtkXYPlotActor> plot;
    plot.TakeReference(
        emissionplot::build({{1, {5}}, {2, {3}}, {4, {1}}}, 3600, emissionplot::kDefaultLabelPixels, cells));
    QCOMPARE(QString(plot->GetPlotLabel(0)), QString("Vent 1 (each of 3 cells)"));
    QCOMPARE(QString(plot->GetPlotLabel(1)), QString("Vent 2"));
    QCOMPARE(QString(plot->GetPlotLabel(2)), QString("Vent 4"));
}

void PlotTest::curves()
{
    QFETCH(std::vector<EmissionRate>, records);
    QFETCH(QStringList, labels);
    QFETCH(Colors, colors);
    vtkSmartPointer<vtkXYPlotActor> plot;
    // Each rate lasts 3600 s.
    plot.TakeReference(emissionplot::build(records, 3600));
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(QString(plot->GetPlotLabel(i)), labels[i]);
        const double *rgb = plot->GetPlotColor(i);
        QVERIFY2(near(colors[static_cast<std::size_t>(i)], rgb), qPrintable(text(rgb)));
        // Each curve takes x from component 0 and y from component 1 of its data object.
        QCOMPARE(plot->GetDataObjectXComponent(i), 0);
        QCOMPARE(plot->GetDataObjectYComponent(i), 1);
    }
    // The time marker comes last; the time axis shows the whole schedule.
    QCOMPARE(QString(plot->GetPlotLabel(labels.size())), QString("Now"));
    std::size_t longest = 0;
    for (const EmissionRate &record : records)
        longest = std::max(longest, record.rates.size());
    double range[2];
    xRangeSeconds(plot, range);
    QCOMPARE(range[0], 0.0);
    // The axis ends after the longest record's intervals, but never before 1 s. "three" ends at 3
    // × 3600 = 10800; "none" ends at 1.
    QCOMPARE(range[1], std::max(1.0, 3600.0 * static_cast<double>(longest)));
    // The rate axis starts at 0 and reaches above the largest rate.
    double largest = 0;
    for (const EmissionRate &record : records)
        for (double rate : record.rates)
            largest = std::max(largest, rate);
    plot->GetYRange(range);
    QCOMPARE(range[0], 0.0);
    // The rate axis must end strictly above the largest rate, not at it.
    QVERIFY(range[1] > largest);
    // Drawn, the plot has one legend entry per record and the marker's.
    render(plot);
    vtkLegendBoxActor *legend = plot->GetLegendActor();
    QCOMPARE(legend->GetNumberOfEntries(), labels.size() + 1);
    for (int i = 0; i < labels.size(); ++i)
        QCOMPARE(QString(legend->GetEntryString(i)), labels[i]);
}

void PlotTest::curveAndMarkerDrawnOverTheWholeSchedule_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("axisEnd");
    // 4, 6 then 3 m3/s for an hour each: the last value starts at 7200 s and
    // is emitted until 10800 s.
    QTest::newRow("first interval") << 600.0 << 10800.0;
    QTest::newRow("after the last value's start") << 9000.0 << 10800.0;
    QTest::newRow("after the emission") << 20000.0 << 20000.0;
}

void PlotTest::curveAndMarkerDrawnOverTheWholeSchedule()
{
    QFETCH(double, seconds);
    QFETCH(double, axisEnd);
    vtkSmartPointer<vtkXYPlotActor> plot;
    plot.TakeReference(emissionplot::build({{1, {4, 6, 3}}}, 3600));
    // The marker's time must read back exactly as set.
    plotview::markTime(plot, seconds);
    QCOMPARE(plotview::markedTime(plot), seconds);
    double range[2];
    xRangeSeconds(plot, range);
    QCOMPARE(range[0], 0.0);
    QCOMPARE(range[1], axisEnd);
    // The curve (grey, the one vent's colour) and the red marker are drawn.
    const std::vector<int> counts = render(plot, {{128, 128, 128}, {255, 0, 0}});
    QVERIFY2(counts[0] > 100, qPrintable(QString::number(counts[0])));
    QVERIFY2(counts[1] > 50, qPrintable(QString::number(counts[1])));
}

void PlotTest::settingsOfEveryPlot()
{
    vtkSmartPointer<vtkXYPlotActor> plot;
    // 60 s intervals give an axis titled in seconds.
    plot.TakeReference(emissionplot::build({{2, {1}}}, 60));
    QCOMPARE(QString(plot->GetXTitle()), QString("Time(s)"));
    QCOMPARE(QString(plot->GetYTitle()), QString("Lava T.(m3/s)"));
    // The axis texts are set from the title's (the plot keeps copies).
    for (vtkTextProperty *text :
         {plot->GetTitleTextProperty(), plot->GetAxisTitleTextProperty(), plot->GetAxisLabelTextProperty()}) {
        QVERIFY(near({0, 0, 0}, text->GetColor()));
        QVERIFY(!text->GetBold() && !text->GetItalic());
    }
    QVERIFY(near({0, 0, 0}, plot->GetProperty()->GetColor()));
    QCOMPARE(plot->GetProperty()->GetPointSize(), 3.0f);
    QCOMPARE(plot->GetProperty()->GetLineWidth(), 3.0f);
    // Points are placed at their x data values, not at their indices.
    QCOMPARE(plot->GetXValues(), VTK_XYPLOT_VALUE);
    QVERIFY(!plot->GetPlotLines());
    QVERIFY(plot->GetPlotCurveLines());
    QVERIFY(plot->GetPlotPoints());
    QVERIFY(plot->GetLegend());
    QVERIFY(!plot->GetPickable());
    // Size and position are fractions of the viewport.
    QCOMPARE(plot->GetWidth(), 0.9);
    QCOMPARE(plot->GetHeight(), 0.84);
    const double *position = plot->GetPosition();
    QCOMPARE(position[0], 0.05);
    QCOMPARE(position[1], 0.03);
    QCOMPARE(plot->GetPositionCoordinate()->GetCoordinateSystem(), VTK_NORMALIZED_VIEWPORT);
}

void PlotTest::plotAndMarkersAfterALoad()
{
    h = std::make_unique<WindowHarness>();
    // Before any load there is no plot, and the dock is hidden.
    QVERIFY(!plot());
    QVERIFY(h->ui()->dockWidgetEmissionRate->isHidden());
    loadThreeVents();
    QVERIFY(plot());
    QVERIFY(h->ui()->dockWidgetEmissionRate->isVisible());
    vtkRenderer *renderer = plotRenderer();
    QVERIFY(renderer);
    QVERIFY(near({1, 1, 1}, renderer->GetBackground()));
    // The plot is the renderer's only 2D actor.
    QCOMPARE(renderer->GetActors2D()->GetNumberOfItems(), 1);
    // The fixture's vent 2 covers two cells.
    QCOMPARE(QString(plot()->GetPlotLabel(0)), QString("Vent 2 (each of 2 cells)"));
    QCOMPARE(QString(plot()->GetPlotLabel(1)), QString("Vent 5"));

    // Each marker wears its id's curve colour, whatever the plot computed.
    plot()->SetPlotColor(0, 0.1, 0.2, 0.3);
    plot()->SetPlotColor(1, 0.4, 0.5, 0.6);
    h->chooseFile(QString(), &QORVELPROJECT::loadConfiguration);
    h->window()->on_actionReset_triggered();
    VentMarkers *markers = h->window()->getVentMarkers();
    // One marker per vent cell, so id 2 appears twice.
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

void PlotTest::timeMarkerFollowsTheReportedSteps()
{
    loadThreeVents();
    // Four rates of 60 s: the schedule ends at 240 s.
    double range[2];
    xRangeSeconds(plot(), range);
    QCOMPARE(range[0], 0.0);
    // The fixture's four 60 s rates end the schedule at 240 s.
    QCOMPARE(range[1], 240.0);
    QCOMPARE(plotview::markedTime(plot()), 0.0);

    h->window()->runSimulation();
    // Waits up to 20 s for the run to pass one minute.
    QTRY_VERIFY_WITH_TIMEOUT(h->window()->getElapsedTimeLabel()->text().contains(" 1 Minute/s"), 20000);
    h->window()->pauseSimulation();
    // Gives the last step report time to reach the plot.
    QTest::qWait(200);
    const QStringList parts = h->window()->getElapsedTimeLabel()->text().split(' ');
    // Minutes and seconds are read from the label's fifth and seventh words.
    const double shown = parts[4].toInt() * 60 + parts[6].toInt();
    QCOMPARE(plotview::markedTime(plot()), shown);
    xRangeSeconds(plot(), range);
    QCOMPARE(range[0], 0.0);
    // The axis ends at the schedule's end or at the marker, whichever is later.
    QCOMPARE(range[1], std::max(240.0, shown));

    // Past the schedule's end the axis reaches on to the marker.
    h->window()->updateStep(1000);
    xRangeSeconds(plot(), range);
    QCOMPARE(range[1], 1000.0);
    QCOMPARE(plotview::markedTime(plot()), 1000.0);
}

void PlotTest::rebuiltAfterAVentsEdit()
{
    loadThreeVents();
    // Puts the marker at 500 s, past the 240 s schedule.
    h->window()->updateStep(500);
    ShowEditVentsForm *editor = h->window()->getVentsForm();
    h->window()->showVentsInfo();
    // Selects the first vent, then sets the second cell of its rate table to 40 and applies the
    // change.
    editor->ventClicked(editor->tableWidget->item(0, 0));
    editor->tableWidget_2->item(1, 0)->setText("40");
    editor->applyChange();

    // The rebuild swaps the plot rather than adding a second actor.
    QCOMPARE(plotRenderer()->GetActors2D()->GetNumberOfItems(), 1);
    QCOMPARE(plotRenderer()->GetActors2D()->GetLastActor2D(), static_cast<vtkActor2D *>(plot()));
    // The marker stays at the time reached.
    QCOMPARE(plotview::markedTime(plot()), 500.0);
    double range[2];
    xRangeSeconds(plot(), range);
    QCOMPARE(range[0], 0.0);
    QCOMPARE(range[1], 500.0);
    // The new rate is drawn: the y axis reaches it.
    h->ui()->qvtkWidget_2->renderWindow()->Render();
    double *axis = plot()->GetYAxisActor2D()->GetRange();
    // Either end is accepted, because the axis range may be stored in either order.
    QVERIFY2(std::max(axis[0], axis[1]) >= 40, qPrintable(text(axis)));
    QVERIFY(h->ui()->dockWidgetEmissionRate->isVisible());
}

void PlotTest::timeLabelsStandApart_data()
{
    QTest::addColumn<int>("intervals");
    QTest::addColumn<double>("emissionTime");
    QTest::addColumn<QString>("title");
    // The axis title's unit follows the total time: 12 × 300 = 3600 s gives minutes, 24 h gives
    // hours, 30 days gives days and 90 s stays in seconds.
    QTest::newRow("1 h") << 12 << 300.0 << "Time(min)";
    QTest::newRow("24 h") << 24 << 3600.0 << "Time(h)";
    QTest::newRow("30 d") << 30 << 86400.0 << "Time(d)";
    QTest::newRow("90 s") << 3 << 30.0 << "Time(s)";
}

// Drawn in a dock-sized view, the time axis's tick labels leave a gap between
// each other of at least half a character.
void PlotTest::timeLabelsStandApart()
{
    QFETCH(int, intervals);
    QFETCH(double, emissionTime);
    QFETCH(QString, title);
    vtkSmartPointer<vtkXYPlotActor> plot;
    plot.TakeReference(emissionplot::build(
        {{1, std::vector<double>(static_cast<std::size_t>(intervals), 5.0)}}, emissionTime));
    QCOMPARE(QString(plot->GetXTitle()), title);
    double range[2];
    xRangeSeconds(plot, range);
    // The axis ends at intervals × emissionTime seconds.
    QCOMPARE(range[1], intervals * emissionTime);

    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    auto window = vtkSmartPointer<vtkRenderWindow>::New();
    window->SetOffScreenRendering(1);
    // Roughly the size of the dock.
    window->SetSize(260, 200);
    window->AddRenderer(renderer);
    renderer->AddActor2D(plot);
    window->Render();

    vtkAxisActor2D *axis = plot->GetXAxisActor2D();
    const int labels = axis->GetAdjustedNumberOfLabels();
    QVERIFY(labels >= 2);
    double adjusted[2];
    axis->GetAdjustedRange(adjusted);
    const double *from = axis->GetPositionCoordinate()->GetComputedDoubleDisplayValue(renderer);
    const double x0 = from[0];
    const double x1 = axis->GetPosition2Coordinate()->GetComputedDoubleDisplayValue(renderer)[0];
    vtkTextRenderer *texts = vtkTextRenderer::GetInstance();
    // Half a character, taking a character's width as half the font size.
    const double gap = 0.5 * axis->GetLabelTextProperty()->GetFontSize() / 2;
    double lastRight = -1e9;
    for (int i = 0; i < labels; ++i) {
        // Label i's value and centre are spread linearly between the adjusted range's ends and the
        // axis's two display points.
        const double value = adjusted[0] + (adjusted[1] - adjusted[0]) * i / (labels - 1);
        char label[64];
        // Formats the label with the axis's own printf format, so the measured text matches the
        // drawn one.
        std::snprintf(label, sizeof label, axis->GetLabelFormat(), value);
        int box[4];
        QVERIFY(
            texts->GetBoundingBox(axis->GetLabelTextProperty(), vtkStdString(label), box, window->GetDPI()));
        const double centre = x0 + (x1 - x0) * i / (labels - 1);
        const double half = (box[1] - box[0]) / 2.0;
        // Each label's left edge must start at least gap to the right of the previous label's
        // right edge.
        QVERIFY2(
            centre - half >= lastRight + gap,
            qPrintable(QString("label %1 (%2) at %3 overlaps the one before").arg(i).arg(label).arg(centre)));
        lastRight = centre + half;
    }
    renderer->RemoveActor2D(plot);
}

int main(int argc, char **argv)
{
    // The VTK widget's surface format must be the default before QApplication is constructed.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    PlotTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "plot_test.moc"

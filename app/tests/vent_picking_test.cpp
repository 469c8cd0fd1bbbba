// Vents added and removed on a picked cell of the bundled example: what the
// model, the markers, the plot, the vents editor and a saved configuration
// show afterwards, the refusals, and the view's context menu on the cell a
// right click has just picked in either view.

#include "WindowHarness.h"

#include "app/ShowEditVentsForm.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/AbstractSubStateLayer.h"
#include "vis/CellInspector.h"
#include "vis/LayerManager.h"
#include "vis/RenderManager.h"
#include "vis/SubStateData.h"
#include "vis/SubStateLayer3d.h"
#include "vis/VaDiManager.h"
#include "vis/VentMarkers.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkCamera.h>
#include <vtkInteractorStyle.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkXYPlotActor.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <map>
#include <optional>
#include <utility>

namespace {

// The example's grid and its one vent (id 1, rates 4, 6, 3 per hour).
constexpr int kCols = 87;
constexpr int kRows = 61;
constexpr int kVentCol = 24;
constexpr int kVentRow = 40;
// A cell of the northern flank, far from the vent and its lava; one with no data.
constexpr int kFarCol = 60;
constexpr int kFarRow = 10;
constexpr int kNoDataCol = 5;
constexpr int kNoDataRow = 6;

int cellId(int col, int row)
{
    return row * kCols + col;
}

bool lavaAround(const CAModel &model, int col, int row)
{
    for (int c = col - 1; c <= col + 1; ++c)
        for (int r = row - 1; r <= row + 1; ++r)
            if ((c != col || r != row) && model.thickness[c][r] > 0)
                return true;
    return false;
}

using CellIds = std::map<std::pair<int, int>, int>; // (col, row) -> id

// The non-zero cells of a saved vents map, rows counted from the file's top.
CellIds readVentsMap(const QString &path)
{
    CellIds cells;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return cells;
    QTextStream in(&file);
    for (int header = 0; header < 6; ++header)
        in.readLine();
    for (int row = 0; !in.atEnd(); ++row) {
        const QStringList values = in.readLine().split(' ', Qt::SkipEmptyParts);
        for (int col = 0; col < values.size(); ++col)
            if (values[col].toDouble() != 0)
                cells[{col, row}] = values[col].toInt();
    }
    return cells;
}

// Writes NODATA over one cell of a morphology file.
void punchNoData(const QString &path, int col, int row)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    file.close();
    QStringList values = lines[6 + row].split(' ', Qt::SkipEmptyParts);
    values[col] = "-9999.00";
    lines[6 + row] = values.join(' ');
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate));
    file.write(lines.join('\n').toUtf8());
}

// The widget position whose pick lands on a world point of the shown view.
QPoint widgetPoint(QVTKOpenGLNativeWidget *widget, vtkRenderer *renderer, double x, double y, double z)
{
    // Drawn first, so that the camera has the widget's aspect, as when the user clicks.
    widget->renderWindow()->Render();
    renderer->SetWorldPoint(x, y, z, 1);
    renderer->WorldToDisplay();
    const double *display = renderer->GetDisplayPoint();
    // VTK counts display rows up from the bottom.
    return QPoint(qRound(display[0]), widget->height() - 1 - qRound(display[1]));
}

} // namespace

class VentPickingTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir scratch;
    std::unique_ptr<WindowHarness> h;
    std::vector<std::pair<int, std::vector<int>>> asked; // suggested id, existing ids
    std::optional<int> answer;                           // empty: the dialog is cancelled

    void load(bool withNoDataCell = false);
    CellInspector *inspector() const { return h->window()->getCellInspector(); }
    const CAModel &model() const { return h->window()->simulation()->getModel(); }
    void pick(int col, int row) { inspector()->setPickedCellId(cellId(col, row)); }
    CellIds savedVents();
    // Opens the view's context menu at pos and chooses the item with this text.
    void chooseFromContextMenu(const QPoint &pos, const QString &text, bool *enabled);

private slots:
    void init();
    void cleanup();
    void newIdReachesModelMarkersPlotEditorAndSave();
    void existingIdMakesAFissureUntilItsLastCellGoes();
    void refusalsLeaveEverythingAsItWas();
    void contextMenuActsOnTheCellJustPickedInEitherView();
};

void VentPickingTest::init()
{
    asked.clear();
    answer.reset();
    h = std::make_unique<WindowHarness>();
    h->window()->ventIdProvider = [this](int suggested, const std::vector<int> &ids) {
        asked.emplace_back(suggested, ids);
        return answer;
    };
}

void VentPickingTest::cleanup()
{
    h.reset();
}

void VentPickingTest::load(bool withNoDataCell)
{
    const QString cfg =
        copyConfiguration(exampleFile("maunga_whau/maunga_whau"), QDir(scratch.path()), "picked");
    if (withNoDataCell)
        punchNoData(QDir(scratch.path()).filePath("picked_000000000000_Morphology.stt"), kNoDataCol,
                    kNoDataRow);
    h->chooseFile(cfg, &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QCOMPARE(model().ncols, kCols);
    QCOMPARE(model().vents.size(), std::size_t(1));
}

CellIds VentPickingTest::savedVents()
{
    QDir dir(scratch.path());
    for (const QString &old : dir.entryList({"saved_*"}, QDir::Files))
        dir.remove(old);
    h->answers << dir.filePath("saved");
    h->window()->on_actionSaveConfiguration_triggered();
    // Named by the step the run had reached.
    const QStringList maps = dir.entryList({"saved_*_Vents.stt"}, QDir::Files);
    return maps.size() == 1 ? readVentsMap(dir.filePath(maps[0])) : CellIds{{{-1, -1}, maps.size()}};
}

void VentPickingTest::chooseFromContextMenu(const QPoint &pos, const QString &text, bool *enabled)
{
    QWidget *view = h->ui()->qvtkWidget;
    bool found = false;
    *enabled = false;
    // Owned here, so that it never fires after a menu that did not open.
    QTimer chooser;
    chooser.setSingleShot(true);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text() != text)
                continue;
            found = true;
            *enabled = action->isEnabled();
            if (action->isEnabled())
                menu->setActiveAction(action);
        }
        if (*enabled)
            QTest::keyClick(menu, Qt::Key_Return);
        else
            menu->close();
    });
    chooser.start(200);
    // The release ends the click the caller's press began: the menu opens.
    QTest::mouseRelease(view, Qt::RightButton, {}, pos);
    QTRY_VERIFY2_WITH_TIMEOUT(found, qPrintable(text), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), 5000);
}

void VentPickingTest::newIdReachesModelMarkersPlotEditorAndSave()
{
    load();
    // Added while the run steps, away from the lava's window.
    h->fastRefresh();
    h->window()->runSimulation();
    const auto locked = [](const std::function<bool()> &test) {
        SyncLocker lock(&caMutex);
        return test();
    };
    QTRY_VERIFY_WITH_TIMEOUT(locked([&] { return model().currentStep >= 3; }), 20000);
    pick(kFarCol, kFarRow);
    QVERIFY(inspector()->getAddVentAction()->isEnabled());
    QVERIFY(!inspector()->getRemoveVentAction()->isEnabled());
    answer = 2;
    inspector()->getAddVentAction()->trigger();
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QVERIFY(!h->window()->simulation()->isPaused());
    QCOMPARE(asked.size(), std::size_t(1));
    QCOMPARE(asked[0].first, 2);
    QCOMPARE(asked[0].second, std::vector<int>{1});

    // One default rate for each of the longest record's three intervals.
    const std::vector<double> defaults(3, 1.0);
    {
        SyncLocker lock(&caMutex);
        QCOMPARE(model().vents.size(), std::size_t(2));
        const Vent &added = model().vents[1];
        QCOMPARE(std::make_pair(added.col, added.row), std::make_pair(kFarCol, kFarRow));
        QCOMPARE(added.id, 2);
        QCOMPARE(added.rates, defaults);
        QCOMPARE(model().emissionRates.size(), std::size_t(2));
        QCOMPARE(model().emissionRates[1].rates, defaults);
    }
    // The new vent emits and its lava flows from the next steps on.
    QTRY_VERIFY_WITH_TIMEOUT(locked([&] { return lavaAround(model(), kFarCol, kFarRow); }), 20000);

    QCOMPARE(h->window()->getVentMarkers()->getCones().size(), std::size_t(2));
    QCOMPARE(h->window()->getVentMarkers()->getTriangles().size(), std::size_t(2));
    QCOMPARE(h->window()->getVentMarkers()->getVentIds(), (std::vector<int>{1, 2}));
    vtkXYPlotActor *plot = h->window()->getEmissionPlot();
    QCOMPARE(QString(plot->GetPlotLabel(0)), QString("Vent 1"));
    QCOMPARE(QString(plot->GetPlotLabel(1)), QString("Vent 2"));
    ShowEditVentsForm *editor = h->window()->getVentsForm();
    QCOMPARE(editor->getAppliedVents().size(), std::size_t(2));
    QCOMPARE(editor->getAppliedRates().size(), std::size_t(2));
    QCOMPARE(editor->editedVents().size(), std::size_t(2));
    // The picked cell is a vent now.
    QVERIFY(inspector()->getRemoveVentAction()->isEnabled());

    const CellIds saved = savedVents();
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QCOMPARE(saved, (CellIds{{{kVentCol, kVentRow}, 1}, {{kFarCol, kFarRow}, 2}}));
}

void VentPickingTest::existingIdMakesAFissureUntilItsLastCellGoes()
{
    load();
    pick(kVentCol + 1, kVentRow);
    answer = 1;
    inspector()->getAddVentAction()->trigger();
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    {
        SyncLocker lock(&caMutex);
        QCOMPARE(model().vents.size(), std::size_t(2));
        QCOMPARE(model().emissionRates.size(), std::size_t(1));
        for (const Vent &vent : model().vents)
            QCOMPARE(vent.rates, (std::vector<double>{4, 6, 3}));
    }
    QCOMPARE(h->window()->getVentMarkers()->getVentIds(), (std::vector<int>{1, 1}));

    // The record stays while a cell of its id is left.
    QVERIFY(inspector()->getRemoveVentAction()->isEnabled());
    inspector()->getRemoveVentAction()->trigger();
    QCOMPARE(model().vents.size(), std::size_t(1));
    QCOMPARE(model().emissionRates.size(), std::size_t(1));
    QVERIFY(!inspector()->getRemoveVentAction()->isEnabled());

    pick(kVentCol, kVentRow);
    inspector()->getRemoveVentAction()->trigger();
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QVERIFY(model().vents.empty());
    QVERIFY(model().emissionRates.empty());
    QCOMPARE(model().emissionDuration, 0.0);
    QVERIFY(h->window()->getVentMarkers()->getCones().empty());
    QVERIFY(h->window()->getVentsForm()->getAppliedRates().empty());
    QVERIFY(!h->ui()->actionShowVents->isEnabled());
    QCOMPARE(savedVents(), CellIds{});
}

void VentPickingTest::refusalsLeaveEverythingAsItWas()
{
    load(true);
    struct Case {
        const char *name;
        int cellId;
        std::optional<int> id; // the dialog's answer
        bool remove;
        const char *reason;
    };
    const Case cases[] = {
        {"nothing picked", -1, 2, false, "No cell is picked"},
        {"past the last cell", kCols * kRows, 2, false, "outside the grid"},
        {"no-data cell", cellId(kNoDataCol, kNoDataRow), 2, false, "(column 5, row 6) has no data"},
        {"already a vent", cellId(kVentCol, kVentRow), 2, false, "already a vent (id 1)"},
        {"id 0", cellId(kFarCol, kFarRow), 0, false, "0 is not one"},
        {"negative id", cellId(kFarCol, kFarRow), -3, false, "-3 is not one"},
        {"removing where no vent is", cellId(kFarCol, kFarRow), 2, true, "is not a vent"},
    };
    const std::vector<Vent> vents = model().vents;
    const std::vector<EmissionRate> rates = model().emissionRates;
    for (const Case &c : cases) {
        h->errors.clear();
        answer = c.id;
        if (c.remove)
            h->window()->removeVentAtCell(c.cellId);
        else
            h->window()->addVentAtCell(c.cellId);
        QCOMPARE(h->errors.size(), 1);
        QVERIFY2(h->errors[0].contains(c.reason), qPrintable(QString(c.name) + ": " + h->errors[0]));
        SyncLocker lock(&caMutex);
        QCOMPARE(model().vents.size(), vents.size());
        QCOMPARE(model().vents[0].col, vents[0].col);
        QCOMPARE(model().emissionRates.size(), rates.size());
        QCOMPARE(h->window()->getVentMarkers()->getCones().size(), std::size_t(1));
    }
    // A cancelled dialog changes nothing and says nothing.
    h->errors.clear();
    answer.reset();
    h->window()->addVentAtCell(cellId(kFarCol, kFarRow));
    QVERIFY(h->errors.isEmpty());
    QCOMPARE(model().vents.size(), std::size_t(1));
}

void VentPickingTest::contextMenuActsOnTheCellJustPickedInEitherView()
{
    load();
    QVERIFY(QTest::qWaitForWindowExposed(h->window()));
    QVTKOpenGLNativeWidget *view = h->ui()->qvtkWidget;
    RenderManager *render = h->window()->getVaDiManager()->getRenderManager();
    answer = 2;

    // 2D map: y runs north from the southern edge, the model's rows south
    // from the top; the right press picks, the menu adds there.
    h->window()->swapToDueDTreD();
    QApplication::processEvents();
    const QPoint far2d = widgetPoint(view, render->getRenderer2d(), kFarCol + 0.5, kRows - kFarRow - 0.5, 0);
    QTest::mousePress(view, Qt::RightButton, {}, far2d);
    QCOMPARE(inspector()->getPickedCellId(), cellId(kFarCol, kFarRow));
    bool enabled = false;
    chooseFromContextMenu(far2d, "Add Vent Here", &enabled);
    QVERIFY(enabled);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QCOMPARE(model().vents.size(), std::size_t(2));
    QCOMPARE(std::make_pair(model().vents[1].col, model().vents[1].row), std::make_pair(kFarCol, kFarRow));

    // A press beside the map picks nothing: the menu does not fall back on
    // the vent picked before.
    const QPoint corner(2, 2);
    QTest::mousePress(view, Qt::RightButton, {}, corner);
    chooseFromContextMenu(corner, "Remove Vent", &enabled);
    QVERIFY(!enabled);
    QTest::mousePress(view, Qt::RightButton, {}, corner);
    chooseFromContextMenu(corner, "Add Vent Here", &enabled);
    QCOMPARE(h->errors.size(), 1);
    QVERIFY2(h->errors[0].contains("No cell is picked"), qPrintable(h->errors[0]));
    h->errors.clear();

    // 3D view: the press picks the new vent's cell on the terrain and starts
    // a dolly, which the release ends before the menu opens.
    h->window()->swapToDueDTreD();
    QApplication::processEvents();
    double p[3];
    surfacePoint(*h->window()->getVaDiManager()->getLayerManager()->getLayer("Altitude a.s.l."),
                 cellId(kFarCol, kFarRow), p);
    // Seen from just above: the point picker takes the nearest point within
    // its reach of the ray, and at the starting camera's grazing angle that
    // can be a cell in front of the one under the pointer.
    vtkCamera *camera = render->getRenderer3d()->GetActiveCamera();
    camera->SetFocalPoint(p);
    camera->SetPosition(p[0], p[1] + 100, p[2]);
    camera->SetViewUp(0, 0, -1);
    render->getRenderer3d()->ResetCameraClippingRange();
    const QPoint far3d = widgetPoint(view, render->getRenderer3d(), p[0], p[1], p[2]);
    QTest::mousePress(view, Qt::RightButton, {}, far3d);
    QCOMPARE(inspector()->getPickedCellId(), cellId(kFarCol, kFarRow));
    chooseFromContextMenu(far3d, "Remove Vent", &enabled);
    QVERIFY(enabled);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QCOMPARE(model().vents.size(), std::size_t(1));
    auto *style = vtkInteractorStyle::SafeDownCast(render->getInteractor3d()->GetInteractorStyle());
    QCOMPARE(style->GetState(), VTKIS_NONE);

    // A right drag still dollies the camera and opens no menu.
    const double distance = camera->GetDistance();
    QTest::mousePress(view, Qt::RightButton, {}, far3d);
    QMouseEvent drag(QEvent::MouseMove, far3d + QPoint(0, 40), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::RightButton, {}, far3d + QPoint(0, 40));
    QTest::qWait(100);
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY2(camera->GetDistance() != distance, qPrintable(QString::number(distance)));
}

int main(int argc, char **argv)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    VentPickingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "vent_picking_test.moc"

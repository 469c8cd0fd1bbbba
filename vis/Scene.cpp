/*
 * Wires the loaded model's grids into the two VTK views and keeps those views in step while the
 * model runs. setUpAfterLoad runs the load steps in a fixed order. First it builds the layers,
 * retrying at coarser sampling after each std::bad_alloc. Then it sets colours and reference
 * layers, then the lookup tables, then the 2D map with its contours and no-data mark, then the
 * camera framing. clear undoes a load: it empties the highlighters and the pick text before the
 * substates go. refreshLayer updates 3D geometry or 2D cell data depending on
 * RenderManager::is3DMode, which switchTo2d and switchTo3d set and catch up on.
 */
#include "vis/Scene.h"

#include "vis/AbstractSubStateLayer.h"
#include "vis/CellInspector.h"
#include "vis/GridView2d.h"
#include "vis/LayerManager.h"
#include "vis/MyRubberBand.h"
#include "vis/NeighbourhoodHighlighter.h"
#include "vis/NeighbourhoodHighlighter2d.h"
#include "vis/PickCallback2D.h"
#include "vis/RenderManager.h"
#include "vis/SouthCamera.h"
#include "vis/SubStateData.h"
#include "vis/SubStateLayer3d.h"
#include "vis/VaDiManager.h"
#include "vis/VentMarkers.h"
#include "vis/ViewSetUp.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/MemoryBudget.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellData.h>
#include <vtkContourFilter.h>
#include <vtkDataSetMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>
#include <vtkTextMapper.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string>

namespace scene {

namespace {

// Share of the memory left that the views may take: the rest is for the
// renderer's passing copies, other programs and whatever the estimate missed.
constexpr double kViewMemoryShare = 0.5;

// Looks a layer up by substate name in the layer manager; the small helpers that follow do nothing
// when the lookup yields null.
AbstractSubStateLayer *layerOf(VaDiManager &vadi, const char *name)
{
    return vadi.getLayerManager()->getLayer(name);
}

void updateGeometryOf(VaDiManager &vadi, const char *name)
{
    if (AbstractSubStateLayer *layer = layerOf(vadi, name))
        layer->updateGeometry();
}

void setColorOf(VaDiManager &vadi, const char *name, double r, double g, double b)
{
    if (AbstractSubStateLayer *layer = layerOf(vadi, name))
        layer->setColor(r, g, b);
}

// The link is made only when both layers exist; for example, with no real event loaded,
// setReferenceOf for it changes nothing.
void setReferenceOf(VaDiManager &vadi, const char *name, const char *reference)
{
    AbstractSubStateLayer *layer = layerOf(vadi, name);
    AbstractSubStateLayer *below = layerOf(vadi, reference);
    if (layer && below)
        layer->setReferenceLayer(below);
}

// Files and the parameters table take the two temperatures in any order; a
// lookup table refuses a falling range and would keep the scale it had.
void setTemperatureTableRange(vtkLookupTable *table, double ptSol, double ptVent)
{
    // Example: ptSol 1360 and ptVent 1100 give the range (1100, 1360), the same as the two given
    // the other way round.
    table->SetTableRange(std::min(ptSol, ptVent), std::max(ptSol, ptVent));
}

// Rescales to 0 up to the layer's current maximum without calling Build, so the table's entries,
// including a white bottom entry, stay as they were.
void resetTableRange(VaDiManager &vadi, const char *name)
{
    if (AbstractSubStateLayer *layer = layerOf(vadi, name))
        layer->getLookupTable()->SetTableRange(0, layer->getData()->getMaximum());
}

// Range (0, maximum), built, with the bottom entry opaque white.
vtkLookupTable *buildLavaTable(AbstractSubStateLayer *layer)
{
    // Build is left to the caller, which may change the hue, saturation and value ranges before
    // the entries are computed.
    vtkLookupTable *table = layer->getLookupTable();
    table->SetTableRange(0, layer->getData()->getMaximum());
    return table;
}

// A real event marks with ones the cells the flow covered. Two entries, white
// and the layer's own colour, so that each value keeps its colour on the map
// and the bar; the table is built whenever the layer is, even when the real
// event comes after the configuration.
void buildRealEventTable(AbstractSubStateLayer *layer)
{
    // Green is used when the layer has no actor; it matches the colour setUpRealEventLayer gives
    // the layer.
    double rgb[3] = {0, 1, 0};
    if (vtkActor *actor = layer->getActor())
        actor->GetProperty()->GetColor(rgb);
    vtkLookupTable *table = layer->getLookupTable();
    table->SetNumberOfTableValues(2);
    table->SetTableRange(0, 1);
    // Build comes before the two SetTableValue calls because Build fills the entries from the hue
    // range and would overwrite them if called afterwards.
    table->Build();
    table->SetTableValue(0, 1, 1, 1, 1);
    table->SetTableValue(1, rgb[0], rgb[1], rgb[2], 1);
}

} // namespace

void removeVentMarkers(VaDiManager &vadi, VentMarkers &vents)
{
    RenderManager *render = vadi.getRenderManager();
    vents.removeAll(render->getRenderer3d(), render->getRenderer2d());
}

// vents may be null, as in the memory retry, which leaves the vent markers in place; the map's
// actors are removed only if the map was built, judged by its cell actor.
void clear(VaDiManager &vadi, VentMarkers *vents)
{
    RenderManager *render = vadi.getRenderManager();
    GridView2d *map = vadi.getGridView2d();
    vtkRenderer *renderer2d = render->getRenderer2d();
    if (map->getCellActor()) {
        renderer2d->RemoveActor(map->getBackdropActor());
        renderer2d->RemoveActor(map->getCellActor());
        renderer2d->RemoveActor(map->getGridActor());
        renderer2d->RemoveActor(map->getContourActor());
        if (map->getNoDataActor()) {
            renderer2d->RemoveActor(map->getNoDataActor());
            renderer2d->RemoveActor(map->getNoDataLegend());
        }
    }
    if (vents)
        removeVentMarkers(vadi, *vents);
    // The picked cells are ids into the grids removed here: the cell
    // inspector's next refresh would read a smaller model past its end.
    render->getHighlighter3d()->clear();
    render->getHighlighter2d()->clear();
    // The pick text reports values of a model that is going away.
    render->getTextMapper3d()->SetInput("");
    vadi.removeAllSubStates();
}

// Negative limits mean unknown. Example: availableBytes 8 GB and a model needing 4 GB of address
// with 1 GB resident gives (8 − 3) × 0.5 = 2.5 GB. An address space of 4 GB caps that at 2 GB.
ViewSampling chooseViewSampling(int ncols, int nrows)
{
    // The model is loaded by now. What the system can still give is left for
    // the views, less the model's grids that the flow has yet to reach.
    const MemoryLimits limits = currentMemoryLimits();
    const MemoryNeed model = modelMemoryNeed(ncols, nrows);
    double available = limits.availableBytes;
    if (available >= 0)
        available = std::max(0.0, available - (model.addressBytes - model.residentBytes)) * kViewMemoryShare;
    if (limits.addressSpaceBytes >= 0) {
        const double address = limits.addressSpaceBytes * kViewMemoryShare;
        available = available < 0 ? address : std::min(available, address);
    }
    // Negative grid sizes are clamped to 0 before the full-resolution sampling is made; only its
    // step is then replaced.
    ViewSampling sampling = ViewSampling::full(std::max(ncols, 0), std::max(nrows, 0));
    sampling.step = chooseSamplingStep(ncols, nrows, kViewCellBudget, available, kViewBytesPerViewCell);
    return sampling;
}

// Takes its grid size from the global morphology header, the same one that is copied into the
// layer manager and the map.
void buildLayers(VaDiManager &vadi, double **altitude, bool withRealEvent)
{
    buildLayers(vadi, altitude, withRealEvent,
                chooseViewSampling(morphologyHeader.ncols, morphologyHeader.nrows));
}

// The headers and the sampling are set before any substate is added, and altitude is added before
// the map is built from it. Only one of these calls passes true as its first argument
// (temperature), and the real event is added only on request.
void buildLayers(VaDiManager &vadi, double **altitude, bool withRealEvent, const ViewSampling &sampling)
{
    LayerManager *layers = vadi.getLayerManager();
    layers->getMorphologyHeader().set(morphologyHeader);
    layers->getLastGridHeader().set(lastGridHeader);
    layers->setSampling(sampling);
    vadi.setModelName("Qorvel");

    vadi.addSubState(false, kAltitude, altitude, false);
    GridView2d *map = vadi.getGridView2d();
    map->getHeader().set(morphologyHeader);
    map->setSampling(sampling);
    map->build(kAltitude);
    vtkRenderer *renderer2d = vadi.getRenderManager()->getRenderer2d();
    renderer2d->AddActor(map->getBackdropActor());
    renderer2d->AddActor(map->getCellActor());
    renderer2d->AddActor(map->getGridActor());
    map->follow(renderer2d);
    layerOf(vadi, kAltitude)->setAbsolute(true);

    vadi.addSubState(false, kLavaThickness, altitude, true);
    vadi.addSubState(false, kSolidifiedLava, altitude, true);
    vadi.addSubState(true, kLavaTemperature, altitude, true);
    if (withRealEvent)
        vadi.addSubState(false, kRealEvent, altitude, true);
}

// Thickness and solidified lava sit on altitude, and temperature sits on thickness; the real event
// gets the same treatment through setUpRealEventLayer.
void setUpColorsAndReferences(VaDiManager &vadi)
{
    setColorOf(vadi, kAltitude, 0.8, 0.8, 0.8);
    setColorOf(vadi, kLavaThickness, 1, 0, 0);
    setColorOf(vadi, kSolidifiedLava, 0.5, 0.5, 0.5);

    setReferenceOf(vadi, kSolidifiedLava, kAltitude);
    setReferenceOf(vadi, kLavaThickness, kAltitude);
    setReferenceOf(vadi, kLavaTemperature, kLavaThickness);
    setUpRealEventLayer(vadi);

    // The lava surface's mapper now holds the temperature table.
    if (AbstractSubStateLayer *lava = layerOf(vadi, kLavaThickness)) {
        vtkScalarsToColors *table = lava->getActor()->GetMapper()->GetLookupTable();
        RenderManager *render = vadi.getRenderManager();
        render->getScalarBar3d()->GetScalarBarActor()->SetLookupTable(table);
        render->getScalarBar2d()->GetScalarBarActor()->SetLookupTable(table);
    }
}

void setUpRealEventLayer(VaDiManager &vadi)
{
    // Colour and reference come first because buildRealEventTable reads the actor's colour for its
    // second entry.
    setColorOf(vadi, kRealEvent, 0, 1, 0);
    setReferenceOf(vadi, kRealEvent, kAltitude);
    if (AbstractSubStateLayer *real = layerOf(vadi, kRealEvent))
        buildRealEventTable(real);
}

// Does nothing if the layer already exists, so a second real event load adds no duplicate layer.
void addRealEventLayer(VaDiManager &vadi, double **altitude)
{
    if (layerOf(vadi, kRealEvent))
        return;
    vadi.addSubState(false, kRealEvent, altitude, true);
    setUpRealEventLayer(vadi);
}

// Each table's entry 0 is overwritten with white after Build, so cells at the bottom of a range,
// such as those without lava, show white. The bottom of the temperature range is the lower of the
// two temperatures rather than 0.
void setUpColorTables(VaDiManager &vadi, double ptSol, double ptVent)
{
    if (AbstractSubStateLayer *temperature = layerOf(vadi, kLavaTemperature)) {
        vtkLookupTable *table = temperature->getLookupTable();
        setTemperatureTableRange(table, ptSol, ptVent);
        // Hue 0 to 0.17 at full value runs from red towards yellow across the temperature range.
        table->SetHueRange(0, 0.17);
        table->SetValueRange(1, 1);
        table->Build();
        table->SetTableValue(0, 1, 1, 1, 1);
    }
    if (AbstractSubStateLayer *thickness = layerOf(vadi, kLavaThickness)) {
        vtkLookupTable *table = buildLavaTable(thickness);
        table->Build();
        table->SetTableValue(0, 1, 1, 1, 1);
    }
    if (AbstractSubStateLayer *solidified = layerOf(vadi, kSolidifiedLava)) {
        vtkLookupTable *table = buildLavaTable(solidified);
        // Zero saturation and value from 0.75 down to 0 give greys that darken as the solidified
        // thickness grows.
        table->SetSaturationRange(0, 0);
        table->SetHueRange(0, 0);
        table->SetValueRange(0.75, 0);
        table->Build();
        table->SetTableValue(0, 1, 1, 1, 1);
    }
    if (AbstractSubStateLayer *real = layerOf(vadi, kRealEvent))
        buildRealEventTable(real);
    // The 2D bar opens on temperature, matching the cell scalars that setUpMap gives the map.
    vtkScalarBarActor *bar2d = vadi.getRenderManager()->getScalarBar2d()->GetScalarBarActor();
    bar2d->SetTitle(kLavaTemperature);
    bar2d->SetComponentTitle(substate::unitOf(kLavaTemperature));

    // Geometry is built only after the colours, references and tables are set, so the first draw
    // uses them.
    for (const char *name : {kAltitude, kLavaTemperature, kSolidifiedLava, kLavaThickness, kRealEvent})
        updateGeometryOf(vadi, name);
}

// Truncates both ends toward zero, then counts 20 m steps. Example: 112.7 to 1987.3 gives 112 to
// 1987, and 1875 / 20 = 93.
int contourCount(double minimum, double maximum)
{
    const long lo = static_cast<long>(minimum);
    const long hi = static_cast<long>(maximum);
    return static_cast<int>((hi - lo) / 20);
}

// At or below maxLines, the 20 m levels are returned unmarked. Otherwise it tries intervals of 50,
// 100, 200, 250 and 500 times 1, 10, 100 and so on, and takes the first that fits. Example: 0 to
// 3000 with maxLines 40 gives 50 → 61 lines, then 100 → 31 lines, which is chosen and marked
// coarsened.
ContourLevels contourLevels(double minimum, double maximum, int maxLines)
{
    ContourLevels levels;
    const double lo = static_cast<double>(static_cast<long>(minimum));
    const double hi = static_cast<double>(static_cast<long>(maximum));
    levels.count = contourCount(minimum, maximum);
    levels.first = lo;
    levels.last = hi;
    if (levels.count <= maxLines)
        return levels;
    static const double mantissas[] = {50, 100, 200, 250, 500};
    for (double scale = 1;; scale *= 10) {
        for (double mantissa : mantissas) {
            const double interval = mantissa * scale;
            const double first = std::ceil(minimum / interval) * interval;
            const double last = std::floor(maximum / interval) * interval;
            // An empty span where the rounded-up first level passes the rounded-down last level
            // counts as zero lines rather than a negative count.
            const int count =
                last >= first ? static_cast<int>(std::lround((last - first) / interval)) + 1 : 0;
            if (count <= maxLines) {
                levels = ContourLevels{interval, count, first, last, true};
                return levels;
            }
        }
    }
}

// A zero, negative or NaN interval fails the test and falls back to the default levels. Example:
// 100 to 1000 every 50 gives first 100, last 1000 and 19 lines.
ContourLevels contourLevelsEvery(double minimum, double maximum, double interval)
{
    if (!(interval > 0))
        return contourLevels(minimum, maximum);
    const double first = std::ceil(minimum / interval) * interval;
    const double last = std::floor(maximum / interval) * interval;
    const double lines = last >= first ? std::round((last - first) / interval) + 1 : 0;
    // A choice that would draw too many lines is replaced by the coarsening search, capped at
    // kMaxChosenContourLines.
    if (lines > kMaxChosenContourLines)
        return contourLevels(minimum, maximum, kMaxChosenContourLines);
    // A 20 m interval is not marked coarsened, so viewNote reports it no more than it reports the
    // default levels.
    return ContourLevels{interval, static_cast<int>(lines), first, last, interval != 20};
}

void applyContourLevels(VaDiManager &vadi)
{
    GridView2d *map = vadi.getGridView2d();
    AbstractSubStateLayer *altitude = layerOf(vadi, kAltitude);
    if (!map->getContourFilter() || !altitude)
        return;
    SubStateData *data = altitude->getData();
    const double chosen = map->getChosenContourInterval();
    const ContourLevels levels = chosen > 0
                                     ? contourLevelsEvery(data->getMinimum(), data->getMaximum(), chosen)
                                     : contourLevels(data->getMinimum(), data->getMaximum());
    map->getContourFilter()->GenerateValues(levels.count, levels.first, levels.last);
    // Storing 0 for uncoarsened levels is what makes viewNote leave the contour note out.
    map->setContourInterval(levels.coarsened ? levels.interval : 0);
}

// The map's cells start out coloured by temperature, while the contours take altitude's point
// scalars.
void setUpMap(VaDiManager &vadi, MyRubberBand *style2d)
{
    RenderManager *render = vadi.getRenderManager();
    GridView2d *map = vadi.getGridView2d();
    AbstractSubStateLayer *altitude = layerOf(vadi, kAltitude);
    AbstractSubStateLayer *temperature = layerOf(vadi, kLavaTemperature);
    if (map->getCellPolyData() && temperature) {
        map->getCellPolyData()->GetCellData()->SetScalars(temperature->getData()->getScalars());
        map->setCellTable(temperature->getLookupTable());
    }
    if (map->getContourPolyData() && altitude) {
        SubStateData *data = altitude->getData();
        map->getContourPolyData()->GetPointData()->SetScalars(data->getScalars());
        map->getContourFilter()->UseScalarTreeOn();
        applyContourLevels(vadi);
        map->getContourMapper()->ScalarVisibilityOff();
        vtkActor *contour = map->getContourActor();
        contour->GetProperty()->SetColor(0, 0, 0);
        contour->GetProperty()->SetLineWidth(0.1f);
        // The contour and grid actors are made unpickable so that 2D picks do not land on them.
        contour->PickableOff();
        map->getGridActor()->PickableOff();
        render->getRenderer2d()->AddActor(contour);
    }
    if (altitude) {
        // No-data cells are found by comparing the altitude values with the morphology header's
        // no-data value; the actors are added only if markNoData produced them.
        map->markNoData(altitude->getData()->getScalars(),
                        vadi.getLayerManager()->getMorphologyHeader().getNodata());
        if (map->getNoDataActor()) {
            render->getRenderer2d()->AddActor(map->getNoDataActor());
            render->getRenderer2d()->AddActor(map->getNoDataLegend());
        }
    }
    if (altitude)
        altitude->getActor()->GetMapper()->ScalarVisibilityOff();
    if (style2d)
        style2d->gridActor = map->getGridActor();
    frameTerrain(vadi);
}

// Called last by setUpMap, so it sees the terrain actor's finished bounds.
void frameTerrain(VaDiManager &vadi)
{
    RenderManager *render = vadi.getRenderManager();
    vtkRenderer *renderer3d = render->getRenderer3d();
    // Whichever view is shown, both frame the new terrain: the other one
    // would otherwise open on the old terrain's framing.
    for (vtkRenderer *renderer : {render->getRenderer2d(), renderer3d}) {
        // The window centre is reset before ResetCamera, so a shift left from the last terrain
        // does not carry over.
        renderer->GetActiveCamera()->SetWindowCenter(0, 0);
        renderer->ResetCamera();
    }
    AbstractSubStateLayer *terrain = layerOf(vadi, kAltitude);
    if (!terrain || !terrain->getActor())
        return;
    double b[6];
    terrain->getActor()->GetBounds(b);
    // y is the vertical axis here: width is the larger of the x and z extents, and relief is the y
    // extent.
    const double width = std::max(b[1] - b[0], b[5] - b[4]);
    const double relief = b[3] - b[2];
    // Seen level, a terrain much wider than high is a line on the horizon:
    // such a one is looked at from the south and above.
    if (width > 0 && relief < kLevelViewRelief * width)
        lookFromTheSouth(renderer3d, render->leftOfColourBar3d());
}

namespace {

// Views that cannot be allocated are built again from fewer cells; false, with
// no views left, when even a few cells cannot be.
bool buildLayersWithinMemory(VaDiManager &vadi, double **altitude, bool withRealEvent)
{
    // Each failure clears what was built, except the vent markers, and doubles the step. The loop
    // gives up once the views are at most 2 × 2 cells.
    ViewSampling sampling = chooseViewSampling(morphologyHeader.ncols, morphologyHeader.nrows);
    for (;;) {
        try {
            buildLayers(vadi, altitude, withRealEvent, sampling);
            return true;
        } catch (const std::bad_alloc &) {
            // The estimate of the memory left was too kind: half the cells in
            // each direction, until the views are down to a handful.
            clear(vadi, nullptr);
            if (sampling.cols() <= 2 && sampling.rows() <= 2)
                return false;
            sampling.step *= 2;
        }
    }
}

} // namespace

// Returns false when no sampling fits. The colour, table and map steps are then skipped, but the
// pick callback is still re-pointed.
bool setUpAfterLoad(VaDiManager &vadi, double **altitude, bool withRealEvent, double ptSol, double ptVent,
                    Views *views)
{
    const bool built = buildLayersWithinMemory(vadi, altitude, withRealEvent);
    if (built) {
        setUpColorsAndReferences(vadi);
        setUpColorTables(vadi, ptSol, ptVent);
        setUpMap(vadi, views ? views->style2d.Get() : nullptr);
    }
    // The 2D picks follow the rebuilt map, or its absence.
    if (views && views->pickCallback2d)
        views->pickCallback2d->setCellPolyData(vadi.getGridView2d()->getCellPolyData());
    return built;
}

// Returns an empty string when there are no layers. Otherwise it joins the sampling note and the
// contour interval with "; ". std::to_chars writes the shortest form, for example "Contours every
// 250 m".
std::string viewNote(const VaDiManager &vadi)
{
    const LayerManager *layers = vadi.getLayerManager();
    if (layers->getLayers().empty())
        return std::string();
    std::string note = samplingNote(layers->getSampling());
    const double interval = vadi.getGridView2d()->getContourInterval();
    if (interval > 0) {
        char metres[32];
        const auto end = std::to_chars(metres, metres + sizeof metres, interval).ptr;
        note += (note.empty() ? "" : "; ") + std::string("Contours every ") + std::string(metres, end) + " m";
    }
    return note;
}

void addVentMarker(VaDiManager &vadi, VentMarkers &vents, int ventId, int col, int row)
{
    AbstractSubStateLayer *terrain = layerOf(vadi, kAltitude);
    if (!terrain)
        return;
    const GridHeader &header = vadi.getLayerManager()->getMorphologyHeader();
    const int ncols = header.getNcols();
    const double cellsize = header.getCellsize();
    double p[3];
    // The cell index is computed in long long so that row × ncols cannot overflow int on large
    // grids.
    surfacePoint(*terrain, static_cast<long long>(row) * ncols + col, p);
    RenderManager *render = vadi.getRenderManager();
    // The 3D marker stands 10 cells above the surface point, with size 5 cells. Rows are flipped
    // for the 2D map: with nrows 100, row 0 becomes 100.
    vents.addVent(ventId, p[0], p[1] + 10 * cellsize, p[2], 5 * cellsize, render->getRenderer3d(), col,
                  header.getNrows() - row, render->getRenderer2d());
}

// Does nothing when the layer is missing or the map has no cells. The 2D scalar bar takes the same
// table, title and unit as the cells.
void showSubstateIn2d(VaDiManager &vadi, const char *name)
{
    AbstractSubStateLayer *layer = layerOf(vadi, name);
    GridView2d *map = vadi.getGridView2d();
    if (!layer || !map->getCellPolyData())
        return;
    vtkLookupTable *table = layer->getLookupTable();
    // A real event's scale is 0 and 1 whatever the file holds, in the colour
    // the layer has now.
    // The temperature keeps its scale from solidification to vent
    // temperature: from 0 every lava cell would be the same top colour.
    if (std::string(name) == kRealEvent)
        buildRealEventTable(layer);
    else if (std::string(name) != kLavaTemperature)
        table->SetTableRange(0, layer->getData()->getMaximum());
    map->getCellPolyData()->GetCellData()->SetScalars(layer->getData()->getScalars());
    map->setCellTable(table);
    vtkScalarBarActor *bar = vadi.getRenderManager()->getScalarBar2d()->GetScalarBarActor();
    bar->SetLookupTable(table);
    bar->SetTitle(name);
    bar->SetComponentTitle(substate::unitOf(name));
}

// In 3D mode only the geometry is refreshed. In 2D mode only the map's cell data is marked
// modified, and switchTo3d later rebuilds the geometry that was skipped.
void refreshLayer(VaDiManager &vadi, const char *name, double **grid, int ncols, int nrows)
{
    AbstractSubStateLayer *layer = layerOf(vadi, name);
    if (!layer)
        return;
    // Unchanged values are not uploaded again: on a large terrain that costs
    // seconds and a copy of the surface.
    if (!layer->getData()->update(grid, ncols, nrows))
        return;
    if (vadi.getRenderManager()->is3DMode) {
        layer->updateGeometry();
        // Values without geometry colour their reference's surface.
        if (AbstractSubStateLayer *reference = layer->getReferenceLayer())
            if (layer->getType() == AbstractSubStateLayer::kType2d && reference->getPolyData())
                reference->getPolyData()->Modified();
    } else if (vtkPolyData *cells = vadi.getGridView2d()->getCellPolyData()) {
        cells->GetCellData()->Modified();
    }
}

void refreshLavaLayers(VaDiManager &vadi, const CAModel &model)
{
    refreshLayer(vadi, kLavaTemperature, model.temperature, model.ncols, model.nrows);
    refreshLayer(vadi, kLavaThickness, model.thickness, model.ncols, model.nrows);
    refreshLayer(vadi, kSolidifiedLava, model.solidified, model.ncols, model.nrows);
}

// Copies values without touching geometry or the 2D cell data. updateLayerGeometry or a view
// switch makes them visible.
void copyIntoLayer(VaDiManager &vadi, const char *name, double **grid, int ncols, int nrows)
{
    if (AbstractSubStateLayer *layer = layerOf(vadi, name))
        layer->getData()->update(grid, ncols, nrows);
}

void updateLayerGeometry(VaDiManager &vadi, const char *name)
{
    updateGeometryOf(vadi, name);
}

// Returns false only for an unknown name; otherwise flips the layer's 3D actor visibility.
bool toggleLayer(VaDiManager &vadi, const char *name)
{
    AbstractSubStateLayer *layer = layerOf(vadi, name);
    if (!layer)
        return false;
    layer->getActor()->SetVisibility(!layer->getActor()->GetVisibility());
    return true;
}

// Temperature is left out because it keeps its solidification-to-vent range.
void refreshRanges2d(VaDiManager &vadi)
{
    resetTableRange(vadi, kLavaThickness);
    resetTableRange(vadi, kSolidifiedLava);
}

void switchTo2d(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget)
{
    RenderManager *render = vadi.getRenderManager();
    if (widget)
        widget->setRenderWindow(render->getRenderWindow2d());
    // The map's cells share the layer's scalars. Values written in 3D mode were never marked
    // modified there, so they are marked here.
    if (vtkPolyData *cells = vadi.getGridView2d()->getCellPolyData())
        cells->GetCellData()->Modified();
    render->is3DMode = false;
}

void switchTo3d(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget)
{
    RenderManager *render = vadi.getRenderManager();
    if (widget)
        widget->setRenderWindow(render->getRenderWindow3d());
    // Catches up on geometry that refreshLayer skipped in 2D mode; the real event layer is not
    // among these names.
    for (const char *name : {kAltitude, kLavaTemperature, kSolidifiedLava, kLavaThickness})
        updateGeometryOf(vadi, name);
    render->is3DMode = true;
}

bool is3d(const VaDiManager &vadi)
{
    return vadi.getRenderManager()->is3DMode;
}

// Rebuilds the temperature table over the two temperatures, ordered lowest first. Nothing happens
// when there is no temperature layer.
void setTemperatureRange(VaDiManager &vadi, double ptSol, double ptVent)
{
    if (AbstractSubStateLayer *temperature = layerOf(vadi, kLavaTemperature)) {
        setTemperatureTableRange(temperature->getLookupTable(), ptSol, ptVent);
        temperature->getLookupTable()->Build();
    }
}

void render(QVTKOpenGLNativeWidget *widget)
{
    if (!widget)
        return;
    // Renders nothing when the widget is null or has no render window.
    if (vtkRenderWindow *window = widget->renderWindow())
        window->Render();
}

void renderMap(VaDiManager &vadi)
{
    // Renders the 2D window whether or not the widget is showing it.
    vadi.getRenderManager()->getRenderWindow2d()->Render();
}

void refreshInspector(VaDiManager &vadi, CellInspector &inspector)
{
    inspector.refresh(vadi.getRenderManager(), vadi.getLayerManager());
}

} // namespace scene

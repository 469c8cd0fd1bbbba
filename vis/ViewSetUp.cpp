/*
 * Builds, and later takes apart, the interaction of the two views. One parentless Cell Inspector
 * is shared by both pick callbacks. Each of the 3D and 2D interactors gets a style, a picker and a
 * pick callback that the picker calls when a pick ends. setUpViews wires these into the render
 * manager's interactors and returns them in Views, whose smart pointers keep them alive.
 * tearDownViews disconnects them and drops those references while the manager still exists.
 */
#include "vis/ViewSetUp.h"

#include "vis/CellInspector.h"
#include "vis/GridView2d.h"
#include "vis/MouseInteractorStyle.h"
#include "vis/MyRubberBand.h"
#include "vis/NeighbourhoodHighlighter.h"
#include "vis/PickCallback.h"
#include "vis/PickCallback2D.h"
#include "vis/RenderManager.h"
#include "vis/Scene.h"
#include "vis/VaDiManager.h"

#include <QObject>
#include <QSplashScreen>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkCellPicker.h>
#include <vtkCommand.h>
#include <vtkPointPicker.h>
#include <vtkRenderWindowInteractor.h>

namespace scene {

Views setUpViews(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget, QSplashScreen *splash,
                 LayerManager::GridAccess gridAccess)
{
    RenderManager *render = vadi.getRenderManager();
    // Set before any pick callback is made, so picks and the inspector read the grids through it.
    // An empty gridAccess leaves the layer manager's access as it was.
    if (gridAccess)
        vadi.getLayerManager()->setGridAccess(std::move(gridAccess));
    Views views;
    // A tool window, kept above the main window (by the main window, which
    // makes it its transient) but not above the dialogs it opens.
    views.cellInspector = new CellInspector(nullptr);
    views.cellInspector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    views.cellInspector->setWindowFlags(views.cellInspector->windowFlags() | Qt::Tool);
    NeighbourhoodHighlighter *highlighter = render->getHighlighter3d();
    views.cellInspector->setBoxColors(highlighter->getCentralColor(), highlighter->getNeighbourColor());

    if (splash)
        splash->showMessage(QObject::tr("Loading 3D Render...."), Qt::AlignRight | Qt::AlignBottom,
                            Qt::white);
    views.style3d = vtkSmartPointer<MouseInteractorStyle>::New();
    views.style3d->textActor = render->getTextActor3d();
    views.style3d->widget = widget;
    // TakeReference adopts the reference that New returns instead of adding a second one, so no
    // extra count is left behind.
    views.pickCallback3d.TakeReference(
        PickCallback::New(render, vadi.getLayerManager(), views.cellInspector));
    views.pointPicker = vtkSmartPointer<vtkPointPicker>::New();
    // The callback runs at the end of each pick this picker makes, whether the pick comes from the
    // style or from the interactor, since the same picker is set on both.
    views.pointPicker->AddObserver(vtkCommand::EndPickEvent, views.pickCallback3d, 1.0);
    views.style3d->picker = views.pointPicker;
    views.style3d->SetDefaultRenderer(render->getRenderer3d());

    if (splash)
        splash->showMessage(QObject::tr("Loading 2D Render...."), Qt::AlignRight | Qt::AlignBottom,
                            Qt::white);
    views.style2d = vtkSmartPointer<MyRubberBand>::New();
    views.style2d->gridActor = vadi.getGridView2d()->getGridActor();
    views.style2d->widget = widget;
    views.style2d->scaleLabel = render->getScaleLabel();
    views.style2d->followRenderer(render->getRenderer2d());
    views.style2d->SetDefaultRenderer(render->getRenderer2d());
    views.pickCallback2d.TakeReference(PickCallback2D::New(
        vadi.getGridView2d()->getCellPolyData(), vadi.getLayerManager(), render, views.cellInspector));
    views.cellPicker = vtkSmartPointer<vtkCellPicker>::New();
    views.cellPicker->AddObserver(vtkCommand::EndPickEvent, views.pickCallback2d, 1.0);
    views.style2d->picker = views.cellPicker;

    // The pickers go on the interactors as well as on the styles, so a pick started through the
    // interactor, such as its key pick, reaches the same callback.
    render->getInteractor3d()->SetPicker(views.pointPicker);
    render->getInteractor2d()->SetPicker(views.cellPicker);
    render->getInteractor3d()->SetInteractorStyle(views.style3d);
    render->getInteractor2d()->SetInteractorStyle(views.style2d);

    if (widget) {
        // The widget starts on the 3D view's window and draws it once.
        widget->setRenderWindow(render->getRenderWindow3d());
        scene::render(widget);
    }
    return views;
}

void tearDownViews(VaDiManager &vadi, Views &views)
{
    // The pickers drop their observers first, which releases their hold on the pick callbacks.
    if (views.pointPicker)
        views.pointPicker->RemoveAllObservers();
    if (views.cellPicker)
        views.cellPicker->RemoveAllObservers();
    RenderManager *render = vadi.getRenderManager();
    render->getInteractor3d()->SetInteractorStyle(nullptr);
    render->getInteractor2d()->SetInteractorStyle(nullptr);
    render->getInteractor3d()->SetPicker(nullptr);
    render->getInteractor2d()->SetPicker(nullptr);
    views.style3d = nullptr;
    views.pickCallback3d = nullptr;
    views.pointPicker = nullptr;
    // The 2D style stops following the renderer before the last reference held here is dropped.
    if (views.style2d)
        views.style2d->followRenderer(nullptr);
    views.style2d = nullptr;
    views.pickCallback2d = nullptr;
    views.cellPicker = nullptr;
}

} // namespace scene

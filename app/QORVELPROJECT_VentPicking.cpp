// Vents added and removed on the picked cell, from the Cell Inspector or the
// view's context menu. The cell is checked against the model, both lists go
// to the simulation thread in one call (a running simulation takes them at
// its next step), then the markers, the plot and the vents editor show them.

#include "app/QORVELPROJECT.h"

#include "app/QorvelProjectForm.h"
#include "app/ShowEditVentsForm.h"
#include "app/VentEdit.h"
#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/CellInspector.h"
#include "vis/LayerManager.h"
#include "vis/Scene.h"
#include "vis/VaDiManager.h"
#include "vis/VentMarkers.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <QVTKOpenGLNativeWidget.h>

#include <climits>
#include <functional>
#include <utility>

namespace {

// A right click in the view, press and release in about one place, opens the
// context menu once the view has had the release; a right drag stays the
// view's own (the 3D view dollies). The press is noted before the view
// handles it (and picks).
class RightClickWatcher : public QObject {
public:
    RightClickWatcher(QObject *parent, std::function<void()> pressHandler,
                      std::function<void(QPoint)> clickHandler)
        : QObject(parent), onPress(std::move(pressHandler)), onClick(std::move(clickHandler))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool release = event->type() == QEvent::MouseButtonRelease;
        if ((press || release) && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            const QPoint position = static_cast<QMouseEvent *>(event)->pos();
            if (press) {
                pressedAt = position;
                pressed = true;
                onPress();
            } else if (pressed) {
                pressed = false;
                if ((position - pressedAt).manhattanLength() <= QApplication::startDragDistance())
                    QTimer::singleShot(0, this, [this, position] { onClick(position); });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onPress;
    std::function<void(QPoint)> onClick;
    QPoint pressedAt;
    bool pressed = false;
};

// The vents and records of the model and the cell a command acts on.
struct VentState {
    std::vector<Vent> vents;
    std::vector<EmissionRate> rates;
    int col = -1;
    int row = -1;
};

QString cellText(int col, int row)
{
    return QObject::tr("(column %1, row %2)").arg(col).arg(row);
}

// Reads the vents and checks the cell with caMutex held; returns why the
// command is refused, empty when it may go on. The picked id counts rows
// from the top, as the model does (the 2D map's pick turns its rows round).
QString readVentState(const SimThread &thread, quint64 sceneGeneration, int cellId, bool adding,
                      VentState &state)
{
    SyncLocker lock(&caMutex);
    const CAModel &model = thread.getModel();
    // A pick in views of an older model names no cell of this one.
    if (cellId < 0 || thread.modelGeneration() != sceneGeneration)
        return QObject::tr("No cell is picked: pick one with the right mouse button first.");
    if (model.ncols <= 0 ||
        static_cast<long long>(cellId) >= static_cast<long long>(model.ncols) * model.nrows)
        return QObject::tr("The picked cell is outside the grid.");
    state.col = cellId % model.ncols;
    state.row = cellId / model.ncols;
    state.vents = model.vents;
    state.rates = model.emissionRates;
    const int vent = ventedit::ventAt(state.vents, state.col, state.row);
    if (!adding)
        return vent < 0 ? QObject::tr("The cell %1 is not a vent.").arg(cellText(state.col, state.row))
                        : QString();
    // No lava stays on a no-data cell: a vent there would emit into nothing.
    if (model.altitude[state.col][state.row] == morphologyHeader.NODATA_value ||
        model.borderMask[state.col][state.row] == kNoDataCell)
        return QObject::tr("The cell %1 has no data: no vent can stand on it.")
            .arg(cellText(state.col, state.row));
    if (vent >= 0)
        return QObject::tr("The cell %1 is already a vent (id %2).")
            .arg(cellText(state.col, state.row))
            .arg(state.vents[size_t(vent)].id);
    return QString();
}

} // namespace

void QORVELPROJECT::setUpViewContextMenu()
{
    const auto notePicks = [this] {
        if (cellInspector)
            picksAtRightPress = cellInspector->pickCount();
    };
    const auto openMenu = [this](QPoint position) { showViewContextMenu(position); };
    ui->qvtkWidget->installEventFilter(new RightClickWatcher(this, notePicks, openMenu));
}

void QORVELPROJECT::connectVentCommands()
{
    connect(cellInspector, &CellInspector::addVentRequested, this, &QORVELPROJECT::addVentAtCell);
    connect(cellInspector, &CellInspector::removeVentRequested, this, &QORVELPROJECT::removeVentAtCell);
    connect(cellInspector, &CellInspector::cellPicked, this,
            [this](int id) { cellInspector->setRemoveVentEnabled(cellIsVent(id)); });
}

bool QORVELPROJECT::cellIsVent(int cellId) const
{
    if (cellId < 0 || !vaDiManager || !modelIsComplete())
        return false;
    // The editor's applied lists are the model's; the id is in the views' grid.
    const int ncols = vaDiManager->getLayerManager()->getMorphologyHeader().getNcols();
    return ncols > 0 && ventedit::ventAt(ventsForm->getAppliedVents(), cellId % ncols, cellId / ncols) >= 0;
}

void QORVELPROJECT::showViewContextMenu(const QPoint &position)
{
    // The right press that opened the menu has picked the cell under the
    // pointer, when there is one: the menu never acts on an older pick.
    const bool picked = cellInspector && cellInspector->pickCount() != picksAtRightPress;
    const int cellId = picked ? cellInspector->getPickedCellId() : -1;
    QMenu menu(ui->qvtkWidget);
    QAction *add = menu.addAction(tr("Add Vent Here"));
    QAction *remove = menu.addAction(tr("Remove Vent"));
    add->setEnabled(modelIsComplete());
    remove->setEnabled(cellIsVent(cellId));
    QAction *chosen = menu.exec(ui->qvtkWidget->mapToGlobal(position));
    if (chosen == add)
        addVentAtCell(cellId);
    else if (chosen == remove)
        removeVentAtCell(cellId);
}

void QORVELPROJECT::addVentAtCell(int cellId)
{
    if (!modelIsComplete()) {
        showError(tr("Config Not Loaded!"));
        return;
    }
    const QString title = tr("Cannot Add Vent Here!");
    VentState state;
    QString reason = readVentState(*simThread, sceneGeneration, cellId, true, state);
    if (!reason.isEmpty()) {
        showError(title, reason);
        return;
    }
    const int suggested = ventedit::suggestedVentId(state.vents, state.rates);
    const std::vector<int> ids = ventedit::ventIds(state.vents, state.rates);
    std::optional<int> id;
    if (ventIdProvider) {
        id = ventIdProvider(suggested, ids);
    } else {
        QStringList known;
        for (int existing : ids)
            known << QString::number(existing);
        const QString label =
            known.isEmpty()
                ? tr("Vent id:")
                : tr("Vent id: a new one, or an existing one (%1) to add this cell to that vent as a "
                     "fissure.\nEvery cell of a vent emits the vent's whole rate: a cell added to a "
                     "vent adds that rate again (the plot shows the rate of one cell).")
                      .arg(known.join(", "));
        bool accepted = false;
        const int chosen =
            QInputDialog::getInt(this, tr("Add Vent Here"), label, suggested, 1, INT_MAX, 1, &accepted);
        if (accepted)
            id = chosen;
    }
    if (!id)
        return;
    if (*id <= 0) {
        showError(title, tr("Vent ids are whole numbers from 1 up; %1 is not one.").arg(*id));
        return;
    }
    // The dialog ran an event loop: the lists are read again.
    reason = readVentState(*simThread, sceneGeneration, cellId, true, state);
    if (!reason.isEmpty()) {
        showError(title, reason);
        return;
    }
    ventedit::addVent(state.vents, state.rates, state.col, state.row, *id);
    simThread->setVentsAndEmissionRates(state.vents, state.rates);
    showChangedVents();
}

void QORVELPROJECT::removeVentAtCell(int cellId)
{
    if (!modelIsComplete()) {
        showError(tr("Config Not Loaded!"));
        return;
    }
    VentState state;
    const QString reason = readVentState(*simThread, sceneGeneration, cellId, false, state);
    if (!reason.isEmpty()) {
        showError(tr("Cannot Remove Vent!"), reason);
        return;
    }
    ventedit::removeVent(state.vents, state.rates, state.col, state.row);
    simThread->setVentsAndEmissionRates(state.vents, state.rates);
    showChangedVents();
}

void QORVELPROJECT::showChangedVents()
{
    std::vector<Vent> vents;
    std::vector<EmissionRate> rates;
    {
        // No refresh handshake may run between the new lists and the new plot.
        SyncLocker lock(&caMutex);
        vents = simThread->getVents();
        rates = simThread->getEmissionRates();
        buildEmissionPlot();
    }
    scene::removeVentMarkers(*vaDiManager, *ventMarkers);
    showVentMarkers(vents, rates);
    // New markers follow "Hide Vents" as the old ones did.
    ventMarkers->setVisible(ventMarkers->isVisible());

    ventsForm->setVents(vents);
    ventsForm->setEmissionRates(rates);
    if (ventsForm->isVisible())
        ventsForm->fillVentsTable();
    cellInspector->setRemoveVentEnabled(cellIsVent(cellInspector->getPickedCellId()));
    renderMainView();
    scene::render(ui->qvtkWidget_2);
}

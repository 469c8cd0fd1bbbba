/*
 * Builds a 3-by-3 grid of group boxes, one per cell of the picked neighbourhood, and a toolbar
 * whose vent actions emit requests carrying the picked cell id. Each box holds a names label and a
 * values label. fillCells titles each box from its cell id and the column count, and fills its
 * labels with every layer's value in that cell. refresh takes the nine ids from the highlighter of
 * whichever view the render manager shows. labels holds two entries per box in groupBoxes order,
 * and setBoxColors treats box 4 as the centre.
 */
#include "vis/CellInspector.h"

#include "vis/AbstractSubStateLayer.h"
#include "vis/LayerManager.h"
#include "vis/NeighbourhoodHighlighter.h"
#include "vis/NeighbourhoodHighlighter2d.h"
#include "vis/RenderManager.h"
#include "vis/SubStateData.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QWidget>

namespace {

const char kDefaultBoxSheet[] =
    "QGroupBox {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 #E0E0E0, "
    "stop: 1 #FFFFFF); border: 2px solid gray; border-radius: 5px; margin-top: 1ex;  } "
    "QGroupBox::title {subcontrol-origin: margin; subcontrol-position: top center; /* position "
    "at the top center */ padding: 0 3px; background-color: qlineargradient(x1: 0, y1: 0, x2: 0, "
    "y2: 1,stop: 0 #FFOECE, stop: 1 #FFFFFF);}";

} // namespace

CellInspector::CellInspector(QWidget *parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    auto *central = new QWidget(this);
    auto *grid = new QGridLayout();
    grid->setObjectName("gridLayout");
    // Boxes are made row by row, so box k sits at grid row k / 3, column k % 3, and its labels are
    // labels[2k] and labels[2k + 1].
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            auto *box = new QGroupBox(QString("CELL ") + QString::number(3 * i + j));
            box->setStyleSheet(kDefaultBoxSheet);
            auto *row = new QHBoxLayout();
            auto *names = new QLabel();
            auto *values = new QLabel();
            names->setAlignment(Qt::AlignLeft);
            values->setAlignment(Qt::AlignRight);
            row->addWidget(names);
            row->addWidget(values);
            box->setLayout(row);
            grid->addWidget(box, i, j);
            groupBoxes.push_back(box);
            labels.push_back(names);
            labels.push_back(values);
        }
    }
    central->setLayout(grid);
    setCentralWidget(central);

    QToolBar *tools = addToolBar(tr("Vents"));
    tools->setObjectName("ventToolBar");
    tools->setMovable(false);
    addVentAction = tools->addAction(tr("Add Vent Here"));
    addVentAction->setObjectName("actionAddVentHere");
    removeVentAction = tools->addAction(tr("Remove Vent"));
    removeVentAction->setObjectName("actionRemoveVent");
    removeVentAction->setEnabled(false);
    // The lambdas read pickedCellId when triggered, so they send the current pick, which is -1
    // after clearCell.
    connect(addVentAction, &QAction::triggered, this, [this] { emit addVentRequested(pickedCellId); });
    connect(removeVentAction, &QAction::triggered, this, [this] { emit removeVentRequested(pickedCellId); });
}

void CellInspector::setPickedCellId(int id)
{
    pickedCellId = id;
    // Counts every call, including a repeat of the same id; clearCell leaves the count unchanged.
    ++picks;
    emit cellPicked(id);
}

void CellInspector::clearCell()
{
    pickedCellId = -1;
    emit cellPicked(-1);
}

void CellInspector::setRemoveVentEnabled(bool enabled)
{
    removeVentAction->setEnabled(enabled);
}

void CellInspector::fillCells(const int ids[9], const LayerManager *layers, int ncols)
{
    const std::vector<AbstractSubStateLayer *> &all = layers->getLayers();
    std::vector<float> cellValues;
    // The values are read below cell by cell, then layer by layer, at index k * layer count + l.
    layers->cellValues(ids, 9, cellValues);
    for (int k = 0; k < 9; ++k) {
        QLabel *names = labels[2 * k];
        QLabel *values = labels[2 * k + 1];
        QString nameText;
        QString valueText;
        const int id = ids[k];
        // A missing cell (-1) or an unknown column count puts ND in the title and in every value
        // line.
        if (id < 0 || ncols <= 0) {
            groupBoxes[k]->setTitle("Col= ND Row = ND");
        } else {
            // Ids are row-major; for example, ncols 100 and id 250 give Col= 50 Row = 2.
            groupBoxes[k]->setTitle("Col= " + QString::number(id % ncols) +
                                    " Row = " + QString::number(id / ncols));
        }
        for (size_t l = 0; l < all.size(); ++l) {
            // Names and values are joined by newlines with none after the last, so the two labels'
            // lines stay aligned row for row.
            const bool last = l + 1 == all.size();
            nameText += QString::fromStdString(all[l]->getName());
            if (id < 0 || ncols <= 0)
                valueText += "ND";
            else
                valueText += QString::number(cellValues[k * all.size() + l], 'g', 6);
            if (!last) {
                nameText += "\n";
                valueText += "\n";
            }
        }
        names->setText(nameText);
        values->setText(valueText);
    }
}

void CellInspector::refresh(const RenderManager *render, const LayerManager *layers)
{
    int ids[9];
    if (render->is3DMode)
        render->getHighlighter3d()->getCellIds(ids);
    else
        render->getHighlighter2d()->getCellIds(ids);
    fillCells(ids, layers, layers->getMorphologyHeader().getNcols());
}

QString CellInspector::boxStyleSheet(const double color[3])
{
    // Components in 0..1 are scaled to 0..255 without rounding; 0.5 becomes 127.5.
    const QString rgb = QString::number(color[0] * 255, 'g', 6) + "," +
                        QString::number(color[1] * 255, 'g', 6) + "," +
                        QString::number(color[2] * 255, 'g', 6);
    return "QGroupBox {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 "
           "#E0E0E0, stop: 1 #FFFFFF); border: 2px solid rgb(" +
           rgb +
           "); border-radius: 5px; margin-top: 1ex; } QGroupBox::title {subcontrol-origin: "
           "margin; subcontrol-position: top center; /* position at the top center */ padding: "
           "0 3px; background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 #FFOECE, "
           "stop: 1 #FFFFFF);}";
}

void CellInspector::setBoxColors(const double centre[3], const double neighbour[3])
{
    const QString sheet = boxStyleSheet(neighbour);
    for (QGroupBox *box : groupBoxes)
        box->setStyleSheet(sheet);
    // Set after the loop so that the centre box, the middle of the 3-by-3 grid, overrides the
    // neighbour colour just given to it.
    groupBoxes[4]->setStyleSheet(boxStyleSheet(centre));
}

#pragma once

// A small window with one box per cell of the picked neighbourhood, each
// listing every substate's value in that cell.

#include <QMainWindow>
#include <QString>

#include <vector>

class LayerManager;
class QAction;
class QGroupBox;
class QLabel;
class RenderManager;

class CellInspector : public QMainWindow {
    Q_OBJECT
public:
    explicit CellInspector(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // ids are row-major over the neighbourhood, -1 where there is no cell.
    void fillCells(const int ids[9], const LayerManager *layers, int ncols);
    // The per-step refresh: the cells of the highlighter of the shown view.
    void refresh(const RenderManager *render, const LayerManager *layers);
    // Border colours of the boxes (components 0..1), the centre box apart.
    void setBoxColors(const double centre[3], const double neighbour[3]);

    void setPickedCellId(int id);
    int getPickedCellId() const { return pickedCellId; }
    void clearCell();
    // Counts the picks, so that a caller can tell whether a click picked a
    // cell or left the last one in place.
    unsigned pickCount() const { return picks; }

    // The vent commands act on the picked cell; the window that knows the
    // vents says when there is one to remove.
    QAction *getAddVentAction() const { return addVentAction; }
    QAction *getRemoveVentAction() const { return removeVentAction; }
    void setRemoveVentEnabled(bool enabled);

    const std::vector<QGroupBox *> &getGroupBoxes() const { return groupBoxes; }
    const std::vector<QLabel *> &getLabels() const { return labels; }

    static QString boxStyleSheet(const double color[3]);

signals:
    // The grid cell id (row * ncols + col, rows counted from the top as the
    // model counts them), -1 when none is picked.
    void cellPicked(int id);
    void addVentRequested(int id);
    void removeVentRequested(int id);

private:
    QAction *addVentAction = nullptr;
    QAction *removeVentAction = nullptr;
    unsigned picks = 0;
    std::vector<QGroupBox *> groupBoxes;
    std::vector<QLabel *> labels;
    int pickedCellId = -1;
};

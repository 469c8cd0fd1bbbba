#pragma once

// A small window with one box per cell of the picked neighbourhood, each
// listing every substate's value in that cell.

#include <QMainWindow>
#include <QString>

#include <vector>

class LayerManager;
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

    void setPickedCellId(int id) { pickedCellId = id; }
    int getPickedCellId() const { return pickedCellId; }
    void clearCell() { pickedCellId = -1; }

    const std::vector<QGroupBox *> &getGroupBoxes() const { return groupBoxes; }
    const std::vector<QLabel *> &getLabels() const { return labels; }

    static QString boxStyleSheet(const double color[3]);

private:
    std::vector<QGroupBox *> groupBoxes;
    std::vector<QLabel *> labels;
    int pickedCellId = -1;
};

#pragma once

// The 2D map: one pixel per view cell (row 0 at the top), grid lines, and
// contour lines computed on quads through the cell centres. Every per-cell id
// is the view's cell id, row * columns + column: the grid's cell id when the
// view is not decimated. A decimated pixel covers its block of grid cells,
// one world unit per grid cell.

#include "vis/GridHeader.h"
#include "vis/ViewSampling.h"

#include <vtkActor.h>
#include <vtkContourFilter.h>
#include <vtkDataSetMapper.h>
#include <vtkFloatArray.h>
#include <vtkLegendBoxActor.h>
#include <vtkLookupTable.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

class GridView2d {
public:
    GridView2d();
    ~GridView2d();
    GridView2d(const GridView2d &) = delete;
    GridView2d &operator=(const GridView2d &) = delete;

    // Throws std::bad_alloc when the geometry cannot be allocated.
    void build(const char *name);
    void clear();

    GridHeader &getHeader() { return header; }
    // The cells to show; the whole grid of the header unless set for its size.
    void setSampling(const ViewSampling &value) { sampling = value; }
    ViewSampling getSampling() const;
    vtkActor *getCellActor() const { return cellActor; }
    vtkPolyData *getCellPolyData() const { return cellPolyData; }
    vtkPoints *getCornerPoints() const { return cornerPoints; }
    vtkDataSetMapper *getCellMapper() const { return cellMapper; }
    vtkPolyData *getGridPolyData() const { return gridPolyData; }
    vtkDataSetMapper *getGridMapper() const { return gridMapper; }
    vtkActor *getGridActor() const { return gridActor; }
    vtkPolyData *getContourPolyData() const { return contourPolyData; }
    vtkActor *getContourActor() const { return contourActor; }
    vtkDataSetMapper *getContourMapper() const { return contourMapper; }
    vtkPoints *getCentrePoints() const { return centrePoints; }
    vtkContourFilter *getContourFilter() const { return contourFilter; }
    vtkFloatArray *getTextureCoordinates() const { return textureCoordinates; }
    // The terrain texture is draped on this copy of the cells, drawn under
    // them; hidden while there is no texture.
    vtkActor *getBackdropActor() const { return backdropActor; }
    vtkPolyData *getBackdropPolyData() const { return backdropPolyData; }

    // The colours of the cells: the layer's table, or, over a texture, the
    // same table with the cells that hold nothing (values of 0 or less, or
    // below the range) see-through, so that the lava shows on the image in
    // the colours of the bar.
    void setCellTable(vtkLookupTable *table);
    vtkLookupTable *getCellTable() const { return cellTable; }
    void syncCellColours();
    // Renderer whose frames bring the cell colours up to date.
    void follow(vtkRenderer *renderer);

    // Cells without data drawn in their own colour, told apart from cells
    // without lava (white) by a legend entry shown while there are any.
    // `altitude` holds one value per view cell, in cell-id order; returns how
    // many cells are marked.
    vtkIdType markNoData(vtkFloatArray *altitude, float nodata);
    vtkActor *getNoDataActor() const { return noDataActor; }
    vtkLegendBoxActor *getNoDataLegend() const { return noDataLegend; }

    // Metres between contour lines when other than the usual 20 m; 0 otherwise.
    void setContourInterval(double metres) { contourInterval = metres; }
    double getContourInterval() const { return contourInterval; }
    // The interval the user chose in the settings, kept across loads; 0 for
    // the automatic one (scene::contourLevels).
    void setChosenContourInterval(double metres) { chosenContourInterval = metres; }
    double getChosenContourInterval() const { return chosenContourInterval; }

private:
    GridHeader header;
    ViewSampling sampling;
    vtkSmartPointer<vtkActor> cellActor;
    vtkSmartPointer<vtkPolyData> cellPolyData;
    vtkSmartPointer<vtkPoints> cornerPoints;
    vtkSmartPointer<vtkDataSetMapper> cellMapper;
    vtkSmartPointer<vtkPolyData> gridPolyData;
    vtkSmartPointer<vtkDataSetMapper> gridMapper;
    vtkSmartPointer<vtkActor> gridActor;
    vtkSmartPointer<vtkPolyData> contourPolyData;
    vtkSmartPointer<vtkActor> contourActor;
    vtkSmartPointer<vtkDataSetMapper> contourMapper;
    vtkSmartPointer<vtkPoints> centrePoints;
    vtkSmartPointer<vtkContourFilter> contourFilter;
    vtkSmartPointer<vtkFloatArray> textureCoordinates;
    vtkSmartPointer<vtkActor> backdropActor;
    vtkSmartPointer<vtkPolyData> backdropPolyData;
    vtkSmartPointer<vtkDataSetMapper> backdropMapper;
    vtkSmartPointer<vtkLookupTable> cellTable;
    vtkSmartPointer<vtkLookupTable> seeThroughTable;
    vtkMTimeType seeThroughTime = 0;
    vtkWeakPointer<vtkRenderer> followed;
    unsigned long followTag = 0;
    double contourInterval = 0;
    double chosenContourInterval = 0;
    vtkSmartPointer<vtkPolyData> noDataPolyData;
    vtkSmartPointer<vtkDataSetMapper> noDataMapper;
    vtkSmartPointer<vtkActor> noDataActor;
    vtkSmartPointer<vtkLegendBoxActor> noDataLegend;
};

// Colour of the cells without data on the 2D map.
inline constexpr double kNoDataColour[3] = {0.35, 0.35, 0.42};

#pragma once

// The visualisation's copy of an ASCII grid header: six floats in file order.

struct AsciiGridHeader;

class GridHeader {
public:
    GridHeader() = default;

    void set(float ncols, float nrows, float xllcorner, float yllcorner, float cellsize, float nodata);
    void set(const AsciiGridHeader &source);

    int getNcols() const { return static_cast<int>(ncols); }
    int getNrows() const { return static_cast<int>(nrows); }
    float getXllcorner() const { return xllcorner; }
    float getYllcorner() const { return yllcorner; }
    float getCellsize() const { return cellsize; }
    float getNodata() const { return nodata; }
    void setNodata(float value) { nodata = value; }

    // Spacing of the 3D surface points. The cell size is truncated to whole
    // metres; below one metre truncation would give 0 and fold every surface
    // onto a line, so the cell size itself is used there.
    float getSurfaceSpacing() const;

private:
    float ncols = 0;
    float nrows = 0;
    float xllcorner = 0;
    float yllcorner = 0;
    float cellsize = 1.0f;
    float nodata = 0;
};

// No-data value of every array inside the visualisation.
constexpr float kVisNodata = -9999.0f;

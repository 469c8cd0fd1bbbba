#pragma once

// ASCII grid files: a six-line header (ncols, nrows, xllcorner, yllcorner,
// cellsize, NODATA_value, in this order and lower case) followed by the cell
// values, row 0 (north) first.

#include "core/CellBox.h"
#include "core/GridFrame.h"
#include "core/SavePrecision.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

class CAModel;
class TokenReader;

// Codes of readGridHeader and compareGridHeaders.
enum GridHeaderCode : int {
    kHeaderValid = 0,
    kHeaderBadKey = 1,
    kHeaderBadCellsizeKey = 2,
    kHeaderBadSize = 3,
    kHeaderBadOrigin = 4,
    kHeaderBadCellsize = 5,
    kHeaderBadValue = 6, // xllcorner, yllcorner or NODATA_value is not a finite number
};

// What the desktop shows of the latest loads. The readers check and save
// against the model's own frame (CAModel::frame) and only report here; the
// application reads these under the same lock as its model. Tools and
// studies use the model's frame and never these.
// morphologyHeader and morphologyProjection: the frame of the latest
// morphology; lastGridHeader: the header of the latest other grid.
extern AsciiGridHeader morphologyHeader;
extern AsciiGridHeader lastGridHeader;
extern std::string morphologyProjection;
// Role ("Morphology File", "Vents File", ...) -> path last read.
extern std::map<std::string, std::string> loadedFiles;

// A .prj is a few hundred bytes of WKT; anything beyond this is not one.
constexpr size_t kMaxProjectionBytes = 64 * 1024;

// GDAL's convention for a grid's coordinate system: the grid's name with the
// extension replaced by .prj ("run_Morphology.stt" -> "run_Morphology.prj").
std::string projectionFileName(const std::string &gridPath);
// The text of the .prj of a grid (NAME.prj, else NAME.PRJ), verbatim; "" when
// there is none, or when it cannot be read, is empty, larger than
// kMaxProjectionBytes or not text. Never an error: a grid without a usable
// coordinate system is still a grid.
std::string readProjectionOf(const std::string &gridPath);
// False (with a reason, see lastFileError) when the file could not be written.
bool writeProjectionFile(const std::string &path, const std::string &text);

// Reads the header, checks that the file holds exactly ncols x nrows value
// tokens, and leaves the read position at the first value. The header record
// is only written when the header is valid. Sizes that are not positive,
// overflow int32 cells, or need more bytes than the file has are code 3; a
// cellsize that is not a positive finite number is code 5.
int readGridHeader(AsciiGridHeader &header, FILE *file);
// The same over a reader that names the file in error texts.
int readGridHeader(AsciiGridHeader &header, TokenReader &reader);
// The header alone, its numbers checked but its values not counted: for a
// reader that goes on to read every value (a file with too few or too many
// is then refused with the same texts) and to check that nothing follows.
int readGridHeaderFields(AsciiGridHeader &header, TokenReader &reader);
int compareGridHeaders(const AsciiGridHeader &header, const AsciiGridHeader &reference);
// Records why compareGridHeaders gave `code` (see lastFileError).
void reportGridHeaderMismatch(const std::string &name, int code, const AsciiGridHeader &header,
                              const AsciiGridHeader &reference);
// Calls store for each value that is not zero, row by row in blocks of
// rows, then checks that the file ends; false as readGridValues.
bool readNonZeroIntegers(int ncols, int nrows, TokenReader &reader,
                         const std::function<void(int col, int row, int32_t value)> &store);
// False when a write failed.
bool writeGridHeader(const AsciiGridHeader &header, FILE *file,
                     SavePrecision precision = SavePrecision::Default);

// Read values after a valid header. Return false (with a reason, see
// lastFileError) when a token is not a finite number; the grid may then be
// partly filled, so callers read into a scratch grid or discard it. Integer
// grids take decimal numbers with an integral value in int32.
bool readGridValues(double **grid, int ncols, int nrows, FILE *file);
bool readGridValues(int32_t **grid, int ncols, int nrows, FILE *file);
bool readGridValues(double **grid, int ncols, int nrows, TokenReader &reader);
bool readGridValues(int32_t **grid, int ncols, int nrows, TokenReader &reader);
// False when a write failed.
bool writeGridValues(double **grid, int ncols, int nrows, FILE *file,
                     SavePrecision precision = SavePrecision::Default);
bool writeGridValues(int32_t **grid, int ncols, int nrows, FILE *file);

// Reads a grid of the terrain's frame into grid (and secondGrid), all or
// nothing. stateBox, when given, holds the cells of both grids that may not
// be zero: the reader writes only there and where the file's values are not
// zero, and widens it by the latter.
int readCheckedGrid(const char *path, double **grid, double **secondGrid, const AsciiGridHeader &terrain,
                    CellBox *stateBox = nullptr);

// The same in two halves, so that grids can be read on threads of their own:
// loadGridFile reads a file whole into a scratch grid of its own, touching no
// shared state (a grid that does not match `expected` is not read), and
// commitGridFile, on the loading thread, checks it against the morphology
// and writes it into the model's grids as readCheckedGrid does.
struct GridFileLoad {
    std::string path;
    AsciiGridHeader header;
    bool headerRead = false;
    double **values = nullptr; // the file's values, when they read whole
    CellBox nonZero;
    std::string error; // why the read failed
    GridFileLoad() = default;
    GridFileLoad(const GridFileLoad &) = delete;
    GridFileLoad &operator=(const GridFileLoad &) = delete;
    ~GridFileLoad();
};
void loadGridFile(GridFileLoad &load, const AsciiGridHeader &expected);
int commitGridFile(GridFileLoad &load, double **grid, double **secondGrid, const AsciiGridHeader &terrain,
                   CellBox *stateBox);
// The precision applies to the header's numbers too: every grid of a saved
// configuration must carry the same header as the morphology.
int writeDoubleGrid(double **grid, int ncols, int nrows, const char *baseName, int step,
                    const char *substateName, const AsciiGridHeader &header,
                    SavePrecision precision = SavePrecision::Default);
int writeIntGrid(int32_t **grid, int ncols, int nrows, const char *baseName, int step,
                 const char *substateName, const AsciiGridHeader &header,
                 SavePrecision precision = SavePrecision::Default);

// Also takes the morphology's .prj (see morphologyProjection).
int readMorphology(const char *path, CAModel &model);
int readRealEvent(const char *path, CAModel &model);

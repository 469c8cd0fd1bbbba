/*
 * Reads and writes ESRI ASCII grids: six header keys in fixed order, then the values row by row,
 * with the model's grids indexed [column][row]. Header reading checks each key, value and size,
 * and it refuses a file too short for its grid before anything is allocated. Values pass through a
 * buffer of a few rows and are moved into or out of the column-major grids a block at a time. A
 * grid checked against the terrain is loaded in two steps: loadGridFile reads into its own buffer
 * without touching the model, and commitGridFile checks the header and copies the values in.
 * readMorphology replaces the model's terrain only after the whole file has read well, and on
 * success the globals below record the header, projection and path.
 */
#include "core/AsciiGrid.h"

#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/Grid.h"
#include "core/MemoryBudget.h"
#include "core/NumberText.h"
#include "core/TextFile.h"
#include "core/TextWriter.h"
#include "core/TokenReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The header of the last morphology read successfully, set only by readMorphology.
AsciiGridHeader morphologyHeader;
// The header of the last grid committed, and also of one refused by commitGridFile for its size,
// origin or cellsize.
AsciiGridHeader lastGridHeader;
// The path of each loaded file under its role, such as "Morphology File" or "Real Event File", set
// only on success.
std::map<std::string, std::string> loadedFiles;
std::string morphologyProjection;

namespace {

// The header keys in the only order accepted. Each is compared exactly, so "NCOLS" or
// "nodata_value" is refused.
const char *const kHeaderKeys[6] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "NODATA_value"};
// The index of "cellsize" in kHeaderKeys, so that its errors get their own codes.
constexpr int kCellsizeKey = 4;

std::string number(double value)
{
    return formatFixed(value, 6);
}

// Bytes between the read position and the end of a regular file; -1 when unknown.
long long bytesLeft(TokenReader &reader)
{
    FILE *file = reader.file();
    struct stat info {};
    const long long offset = reader.position().offset;
    // Pipes and devices have no usable size, so only a regular file with a known position gives a
    // count. For example, a 1000-byte file read to offset 120 leaves 880.
    if (!file || offset < 0 || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<long long>(info.st_size) - offset;
}

// Files run along rows, grids along columns: values pass through a buffer of
// kRowBlock rows so that the grid is touched a cache line per column at a
// time instead of a page per value.
constexpr int kRowBlock = 8;

// Compares bit patterns rather than values, so -0.0 differs from 0.0.
inline bool sameBits(double a, double b)
{
    uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

constexpr const char *kDecimalExpected = "a finite decimal number";
constexpr const char *kIntegerExpected = "an integer";

// Values that are zero in every bit.
inline bool isZero(double value)
{
    // -0.0 counts as not zero, so Values::NonZero still stores it and its sign reaches the grid.
    return sameBits(value, 0.0);
}

inline bool isZero(int32_t value)
{
    return value == 0;
}

std::string gridSizeText(int ncols, int nrows)
{
    return std::to_string(ncols) + " x " + std::to_string(nrows);
}

// The file ended or broke before value number `found`.
void reportMissingValue(TokenReader &reader, TokenReader::Status status, std::string_view token, int ncols,
                        int nrows, long long found)
{
    // A token too long or a read error is reported at the reader's position. Otherwise the file
    // ran out, and the count found is given. For example, a 3 x 2 grid ending after 4 values gives
    // "expected 6 values (3 x 2), found 4".
    if (status == TokenReader::Status::TooLong || status == TokenReader::Status::ReadError) {
        setFileError(reader.where() + "expected a value, found " + TokenReader::describe(status, token));
        return;
    }
    setFileError(reader.name() + ": expected " + std::to_string((long long)ncols * nrows) + " values (" +
                 gridSizeText(ncols, nrows) + "), found " + std::to_string(found));
}

// After the last value: the file must end. The token after it, if any, is
// shown: a user looks for the extra row or the value cut in two, and a line
// number finds it.
bool nothingAfterValues(TokenReader &reader, int ncols, int nrows)
{
    std::string_view extra;
    const TokenReader::Status status = reader.next(extra);
    if (status == TokenReader::Status::End)
        return true;
    if (status == TokenReader::Status::Token)
        setFileError(reader.where() + "expected " + std::to_string((long long)ncols * nrows) + " values (" +
                     gridSizeText(ncols, nrows) + "), found more: " + TokenReader::describe(status, extra));
    else
        setFileError(reader.where() + "expected a value, found " + TokenReader::describe(status, extra));
    return false;
}

// Which values of a file reach `store(col, row, value)`: all of them, or only
// those that are not zero, for a grid that already holds zeros. Pages of a
// new grid that the file leaves at zero are then never touched, and cost no
// memory.
enum class Values { All, NonZero };

// Reads ncols * nrows values in blocks of up to kRowBlock file rows and stores each block column
// by column, so store sees r run fastest within a block. A 10-row grid is read as rows 0–7, then
// rows 8–9. The first value that is missing or does not parse sets an error naming its place, and
// false is returned. Some values may already have been stored by then. Nothing after the last
// value is checked here.
template <typename T, typename Parse, typename Store>
bool readValues(int ncols, int nrows, TokenReader &reader, Parse parse, const char *expected, Values which,
                Store store)
{
    std::vector<T> block(size_t(ncols) * kRowBlock);
    std::string_view token;
    for (int r0 = 0; r0 < nrows; r0 += kRowBlock) {
        const int rows = std::min(kRowBlock, nrows - r0);
        for (int i = 0; i < rows; ++i) {
            T *line = block.data() + size_t(i) * size_t(ncols);
            for (int c = 0; c < ncols; ++c) {
                // Most values go by the quick path; the one the buffer cuts,
                // and any that is not a value, by next() below.
                c += int(reader.nextValues(line + c, size_t(ncols - c)));
                if (c >= ncols)
                    break;
                const TokenReader::Status status = reader.next(token);
                if (status != TokenReader::Status::Token) {
                    // The count found is the values read before this one. For example, column 2 of
                    // row 1 in a 5-column grid gives 1 * 5 + 2 = 7.
                    reportMissingValue(reader, status, token, ncols, nrows, (long long)(r0 + i) * ncols + c);
                    return false;
                }
                if (!parse(token, line[c])) {
                    setFileError(reader.where() + "expected " + expected + " for column " +
                                 std::to_string(c) + " of row " + std::to_string(r0 + i) + ", found " +
                                 TokenReader::describe(status, token));
                    return false;
                }
            }
        }
        for (int c = 0; c < ncols; ++c) {
            for (int i = 0; i < rows; ++i) {
                const T value = block[size_t(i) * size_t(ncols) + size_t(c)];
                if (which == Values::All || !isZero(value))
                    store(c, r0 + i, value);
            }
        }
    }
    return true;
}

// Into a grid just allocated, so holding zeros.
template <typename T, typename Parse>
bool readIntoNewGrid(T **grid, int ncols, int nrows, TokenReader &reader, Parse parse, const char *expected,
                     CellBox *nonZero = nullptr)
{
    // Skips zeros, since the grid is new, and widens nonZero to cover every cell stored, so a
    // later copy can keep to that box.
    return readValues<T>(ncols, nrows, reader, parse, expected, Values::NonZero, [&](int c, int r, T value) {
        grid[c][r] = value;
        if (nonZero)
            nonZero->include(c, r);
    });
}

// Rows r0 .. r0+rows-1 of the grid, row by row.
template <typename T> void gatherRows(T **grid, int ncols, int r0, int rows, std::vector<T> &block)
{
    // The reverse of readValues' store: a block of rows is gathered from the column-major grid so
    // that it can be written row by row.
    for (int c = 0; c < ncols; ++c)
        for (int i = 0; i < rows; ++i)
            block[size_t(i) * size_t(ncols) + size_t(c)] = grid[c][r0 + i];
}

// Reads header and values into locals; the caller commits them. A terrain the
// model could not hold on this machine is refused before anything is allocated.
int readWholeGrid(TokenReader &reader, AsciiGridHeader &header, double **&values)
{
    values = nullptr;
    const int code = readGridHeaderFields(header, reader);
    if (code != kHeaderValid)
        return code;
    // The memory the model would need for this size is checked against the machine's limits before
    // the grid is allocated.
    const std::string refusal = memoryRefusal(modelMemoryNeed(header.ncols, header.nrows),
                                              currentMemoryLimits(), header.ncols, header.nrows);
    if (!refusal.empty()) {
        setFileError(reader.name() + ": " + refusal);
        return -1;
    }
    values = allocDoubleGrid(header.ncols, header.nrows);
    adviseWholeGridUse(values, header.ncols, header.nrows);
    // A bad or short value, or anything after the last one, frees the grid and leaves values null.
    if (!readIntoNewGrid(values, header.ncols, header.nrows, reader, parseDecimal, kDecimalExpected) ||
        !nothingAfterValues(reader, header.ncols, header.nrows)) {
        freeGrid(values, header.ncols);
        values = nullptr;
        return -1;
    }
    return kHeaderValid;
}

} // namespace

// Parses the six pairs into a local header and copies it out only when all pass, so on failure the
// caller's header is left as it was. The codes tell where it failed: a bad ncols or nrows, or a
// grid too big or too short, gives kHeaderBadSize; the cellsize key or value has its own two
// codes; any other key gives kHeaderBadKey and any other value kHeaderBadValue.
int readGridHeaderFields(AsciiGridHeader &header, TokenReader &reader)
{
    AsciiGridHeader read;
    double numbers[6] = {};
    std::string_view token;
    for (int k = 0; k < 6; ++k) {
        const std::string key = kHeaderKeys[k];
        TokenReader::Status status = reader.next(token);
        if (status != TokenReader::Status::Token || token != key) {
            setFileError(reader.where() + "expected key \"" + key + "\", found " +
                         TokenReader::describe(status, token));
            return k == kCellsizeKey ? kHeaderBadCellsizeKey : kHeaderBadKey;
        }
        status = reader.next(token);
        if (status != TokenReader::Status::Token) {
            setFileError(reader.where() + "expected the value of \"" + key + "\", found " +
                         TokenReader::describe(status, token));
            return k < 2 ? kHeaderBadSize : k == kCellsizeKey ? kHeaderBadCellsize : kHeaderBadValue;
        }
        if (k < 2) {
            bool overflow = false;
            // ncols and nrows must be whole numbers from 1 up. An overflow of int32 or a zero is
            // refused with kHeaderBadSize.
            const int32_t value = atoiC(token, &overflow);
            if (overflow || value <= 0) {
                setFileError(reader.where() + "expected a positive integer for \"" + key + "\", found " +
                             TokenReader::describe(status, token));
                return kHeaderBadSize;
            }
            (k == 0 ? read.ncols : read.nrows) = value;
            continue;
        }
        // The other four values must be finite, and cellsize must also be above 0. NODATA_value
        // may be negative.
        numbers[k] = atofC(token);
        if (!std::isfinite(numbers[k]) || (k == kCellsizeKey && numbers[k] <= 0)) {
            setFileError(reader.where() + "expected a " + (k == kCellsizeKey ? "positive " : "") +
                         "finite number for \"" + key + "\", found " + TokenReader::describe(status, token));
            return k == kCellsizeKey ? kHeaderBadCellsize : kHeaderBadValue;
        }
    }
    read.xllcorner = numbers[2];
    read.yllcorner = numbers[3];
    read.cellsize = numbers[4];
    read.NODATA_value = numbers[5];

    const long long cells = static_cast<long long>(read.ncols) * read.nrows;
    const std::string size = std::to_string(read.ncols) + " x " + std::to_string(read.nrows);
    // Cell counts are later used as int, so for example 50000 x 50000 = 2.5e9 cells is refused
    // here.
    if (cells > INT32_MAX) {
        setFileError(reader.name() + ": a grid of " + size + " cells is too large");
        return kHeaderBadSize;
    }
    // Every value takes a character and all but the last a separator: a file
    // shorter than that cannot hold the grid, whatever the header claims, so
    // it is turned away before anything is allocated or counted.
    const long long left = bytesLeft(reader);
    // A 3 x 2 grid needs at least 6 digits and 5 separators, 11 bytes: 10 bytes left gives 11 < 12
    // and is refused. An unknown length (-1) skips the test.
    if (left >= 0 && left + 1 < 2 * cells) {
        setFileError(reader.name() + ": " + std::to_string(left) + " bytes after the header cannot hold " +
                     size + " values");
        return kHeaderBadSize;
    }

    header = read;
    return kHeaderValid;
}

// Validates a whole file without storing values. It counts exactly ncols * nrows tokens, requires
// the file to end after them, then returns to the first value so the caller can read them. The
// header is copied out only when every check passes.
int readGridHeader(AsciiGridHeader &header, TokenReader &reader)
{
    AsciiGridHeader read;
    const int code = readGridHeaderFields(read, reader);
    if (code != kHeaderValid)
        return code;
    const long long cells = static_cast<long long>(read.ncols) * read.nrows;
    const std::string size = gridSizeText(read.ncols, read.nrows);
    const TokenReader::Position firstValue = reader.position();
    size_t counted = 0;
    TokenReader::Status status = reader.skip(static_cast<size_t>(cells), counted);
    // The token after the last value, if any, is shown: a user looks for the
    // extra row or the value cut in two, and a line number finds it.
    std::string_view extra;
    // skip returned Token, so every value was counted, and one more token is read to see whether
    // the file ends.
    if (status == TokenReader::Status::Token)
        status = reader.next(extra);
    if (status == TokenReader::Status::TooLong || status == TokenReader::Status::ReadError) {
        setFileError(reader.where() + "expected a value, found " + TokenReader::describe(status, extra));
        return kHeaderBadSize;
    }
    // Fewer tokens than cells: the file ended early.
    if (counted != static_cast<size_t>(cells)) {
        setFileError(reader.name() + ": expected " + std::to_string(cells) + " values (" + size +
                     "), found " + std::to_string(counted));
        return kHeaderBadSize;
    }
    if (status == TokenReader::Status::Token) {
        setFileError(reader.where() + "expected " + std::to_string(cells) + " values (" + size +
                     "), found more: " + TokenReader::describe(status, extra));
        return kHeaderBadSize;
    }
    // Without the return to the first value, a caller reading values next would start past the
    // end.
    if (!reader.restore(firstValue)) {
        setFileError(reader.name() + ": cannot return to the first value");
        return kHeaderBadSize;
    }
    header = read;
    return kHeaderValid;
}

int readGridHeader(AsciiGridHeader &header, FILE *file)
{
    TokenReader reader(file, "grid file");
    return readGridHeader(header, reader);
}

// ncols and nrows must match exactly, and cellsize must be exactly equal. The origin may differ by
// up to one reference cellsize on each axis: with cellsize 10, an xllcorner off by 9.5 passes and
// one off by 10.5 fails. The checks run in the order size, origin, cellsize, so only the first
// mismatch is returned.
int compareGridHeaders(const AsciiGridHeader &header, const AsciiGridHeader &reference)
{
    if (header.ncols != reference.ncols || header.nrows != reference.nrows)
        return kHeaderBadSize;
    if (std::fabs(header.xllcorner - reference.xllcorner) > reference.cellsize ||
        std::fabs(header.yllcorner - reference.yllcorner) > reference.cellsize)
        return kHeaderBadOrigin;
    if (header.cellsize != reference.cellsize)
        return kHeaderBadCellsize;
    return kHeaderValid;
}

// Sets an error only for the three mismatch codes; any other code leaves the error as it was.
void reportGridHeaderMismatch(const std::string &name, int code, const AsciiGridHeader &header,
                              const AsciiGridHeader &reference)
{
    switch (code) {
    case kHeaderBadSize:
        setFileError(name + ": size " + std::to_string(header.ncols) + " x " + std::to_string(header.nrows) +
                     " differs from the morphology's " + std::to_string(reference.ncols) + " x " +
                     std::to_string(reference.nrows));
        break;
    case kHeaderBadOrigin:
        setFileError(name + ": origin (" + number(header.xllcorner) + ", " + number(header.yllcorner) +
                     ") is more than one cell from the morphology's (" + number(reference.xllcorner) + ", " +
                     number(reference.yllcorner) + ")");
        break;
    case kHeaderBadCellsize:
        setFileError(name + ": cellsize " + formatExponent(header.cellsize) +
                     " differs from the morphology's " + formatExponent(reference.cellsize));
        break;
    default:
        break;
    }
}

// ncols and nrows are written as integers. The four other values use the shortest exact form under
// SavePrecision::Exact and fixed notation otherwise. The result is whether the writer flushed
// without error.
bool writeGridHeader(const AsciiGridHeader &header, FILE *file, SavePrecision precision)
{
    TextWriter out(file);
    const auto number = [&](double value) {
        if (precision == SavePrecision::Exact)
            out.fixedOrShortest(value);
        else
            out.fixed(value);
    };
    out.text("ncols\t\t");
    out.integer(header.ncols);
    out.text("\nnrows\t\t");
    out.integer(header.nrows);
    out.text("\nxllcorner\t");
    number(header.xllcorner);
    out.text("\nyllcorner\t");
    number(header.yllcorner);
    out.text("\ncellsize\t");
    number(header.cellsize);
    out.text("\nNODATA_value\t");
    number(header.NODATA_value);
    out.character('\n');
    return out.flush();
}

// Stores every value, zeros included, because the grid may hold old values. Unlike
// readNonZeroIntegers, it does not require the file to end after the last value.
bool readGridValues(double **grid, int ncols, int nrows, TokenReader &reader)
{
    return readValues<double>(ncols, nrows, reader, parseDecimal, kDecimalExpected, Values::All,
                              [&](int c, int r, double value) { grid[c][r] = value; });
}

bool readGridValues(int32_t **grid, int ncols, int nrows, TokenReader &reader)
{
    return readValues<int32_t>(ncols, nrows, reader, parseDecimalInt32, kIntegerExpected, Values::All,
                               [&](int c, int r, int32_t value) { grid[c][r] = value; });
}

// Hands only nonzero values to store, and then the file must end after the last value.
bool readNonZeroIntegers(int ncols, int nrows, TokenReader &reader,
                         const std::function<void(int col, int row, int32_t value)> &store)
{
    return readValues<int32_t>(ncols, nrows, reader, parseDecimalInt32, kIntegerExpected, Values::NonZero,
                               store) &&
           nothingAfterValues(reader, ncols, nrows);
}

bool readGridValues(double **grid, int ncols, int nrows, FILE *file)
{
    TokenReader reader(file, "grid file");
    const bool ok = readGridValues(grid, ncols, nrows, reader);
    reader.syncFile();
    return ok;
}

bool readGridValues(int32_t **grid, int ncols, int nrows, FILE *file)
{
    TokenReader reader(file, "grid file");
    const bool ok = readGridValues(grid, ncols, nrows, reader);
    reader.syncFile();
    return ok;
}

// Rows are gathered kRowBlock at a time from the column-major grid and written with a newline
// after each. The loop stops early at the first block after a write error.
bool writeGridValues(double **grid, int ncols, int nrows, FILE *file, SavePrecision precision)
{
    const bool exact = precision == SavePrecision::Exact;
    TextWriter out(file);
    std::vector<double> block(size_t(ncols) * kRowBlock);
    for (int r0 = 0; r0 < nrows && out.ok(); r0 += kRowBlock) {
        const int rows = std::min(kRowBlock, nrows - r0);
        gatherRows(grid, ncols, r0, rows, block);
        for (int i = 0; i < rows; ++i) {
            const double *line = block.data() + size_t(i) * size_t(ncols);
            for (int c = 0; c < ncols; ++c) {
                if (exact)
                    out.shortestBlank(line[c]);
                else
                    out.fixed2Blank(line[c]);
            }
            out.character('\n');
        }
    }
    return out.flush();
}

// Each value is followed by a space, so every row ends in a space before its newline.
bool writeGridValues(int32_t **grid, int ncols, int nrows, FILE *file)
{
    TextWriter out(file);
    std::vector<int32_t> block(size_t(ncols) * kRowBlock);
    for (int r0 = 0; r0 < nrows && out.ok(); r0 += kRowBlock) {
        const int rows = std::min(kRowBlock, nrows - r0);
        gatherRows(grid, ncols, r0, rows, block);
        for (int i = 0; i < rows; ++i) {
            const int32_t *line = block.data() + size_t(i) * size_t(ncols);
            for (int c = 0; c < ncols; ++c) {
                out.integer(line[c]);
                out.character(' ');
            }
            out.character('\n');
        }
    }
    return out.flush();
}

GridFileLoad::~GridFileLoad()
{
    // The loaded grid belongs to the GridFileLoad and is freed with the column count of the header
    // read.
    freeGrid(values, header.ncols);
}

// The first of two steps: reads the file into load's own grid and leaves the model untouched.
// Values are read only when the header parses and matches `expected`. The error text is kept in
// load.error for commitGridFile to report.
void loadGridFile(GridFileLoad &load, const AsciiGridHeader &expected)
{
    FileErrorScope scope;
    // Runs beside other work: nothing may escape the thread.
    try {
        FilePtr file = openForReading(load.path);
        if (file) {
            TokenReader reader(file.get(), load.path);
            // headerRead lets the commit tell a header that did not parse from one that parsed but
            // does not match.
            load.headerRead = readGridHeaderFields(load.header, reader) == kHeaderValid;
            // A grid of another size or place is refused before its values are read.
            if (load.headerRead && compareGridHeaders(load.header, expected) == kHeaderValid) {
                const int ncols = load.header.ncols;
                const int nrows = load.header.nrows;
                load.values = allocDoubleGrid(ncols, nrows);
                if (!readIntoNewGrid(load.values, ncols, nrows, reader, parseDecimal, kDecimalExpected,
                                     &load.nonZero) ||
                    !nothingAfterValues(reader, ncols, nrows)) {
                    freeGrid(load.values, ncols);
                    load.values = nullptr;
                }
            }
        }
    } catch (const std::bad_alloc &) {
        setFileError(load.path + ": not enough memory to read the grid");
        load.values = nullptr;
    }
    // The error is copied out because it is reported later, by commitGridFile under its own scope.
    load.error = lastFileError();
}

// The second step, with checks in this order: header parsed, header matches the terrain, values
// read, target grid present. Failing any of them returns 0 with an error set. On success, the
// values are copied into grid and secondGrid (either may be null), and 1 is returned.
int commitGridFile(GridFileLoad &load, double **grid, double **secondGrid, const AsciiGridHeader &terrain,
                   CellBox *stateBox)
{
    FileErrorScope scope;
    if (!load.headerRead) {
        setFileError(load.error);
        return 0;
    }
    const int code = compareGridHeaders(load.header, terrain);
    if (code != kHeaderValid) {
        // A refused header is still recorded, so the size or origin the file gave is available
        // after the failure.
        lastGridHeader = load.header;
        reportGridHeaderMismatch(load.path, code, load.header, terrain);
        return 0;
    }
    const int ncols = terrain.ncols;
    const int nrows = terrain.nrows;
    if (!load.values) {
        setFileError(load.error);
        return 0;
    }
    if (!grid || load.header.ncols != ncols || load.header.nrows != nrows) {
        setFileError(load.path + ": no grid of " + std::to_string(load.header.ncols) + " x " +
                     std::to_string(load.header.nrows) + " to read into");
        return 0;
    }
    // Only the cells that may hold something are written: the old values'
    // box (all cells when unknown) emptied, the file's box copied.
    const CellBox &found = load.nonZero;
    for (double **target : {grid, secondGrid}) {
        if (!target)
            continue;
        // Without a box, the whole grid goes through copyGridChanges.
        if (!stateBox) {
            copyGridChanges(target, load.values, ncols, nrows);
            continue;
        }
        // With a box, only the old values' box is emptied and only the file's nonzero box is
        // copied; cells outside both are left as they are.
        zeroGridBox(target, stateBox->minCol, stateBox->maxCol, stateBox->minRow, stateBox->maxRow);
        if (!found.empty())
            copyGridBox(target, load.values, found.minCol, found.maxCol, found.minRow, found.maxRow);
    }
    // The box grows to cover the new values too. For example, old columns 2–5 and new columns 4–9
    // give 2–9, so the next load empties every cell that may hold something.
    if (stateBox)
        stateBox->include(found);
    lastGridHeader = load.header;
    return 1;
}

// Both steps on the calling thread, with the terrain header as the expected one.
int readCheckedGrid(const char *path, double **grid, double **secondGrid, const AsciiGridHeader &terrain,
                    CellBox *stateBox)
{
    GridFileLoad load;
    load.path = path;
    loadGridFile(load, terrain);
    return commitGridFile(load, grid, secondGrid, terrain, stateBox);
}

namespace {

template <typename T>
int writeGrid(T **grid, int ncols, int nrows, const char *baseName, int step, const char *substateName,
              const AsciiGridHeader &header, SavePrecision precision)
{
    FileErrorScope scope;
    std::string name;
    // The file name is built from the base name, the step and the substate, with the extension
    // ".stt"; a name that cannot be built is refused.
    if (!stepFileName(baseName, step, substateName, ".stt", name)) {
        setFileError(std::string(baseName) + ": no file name for step " + std::to_string(step));
        return 0;
    }
    if (!grid || ncols <= 0 || nrows <= 0) {
        setFileError(name + ": there is no grid to write");
        return 0;
    }
    FILE *file = openForWriting(name);
    if (!file)
        return 0;
    bool ok = writeGridHeader(header, file, precision);
    // Integer grids have no value precision to choose; the header still follows `precision`.
    if constexpr (std::is_same_v<T, double>)
        ok = ok && writeGridValues(grid, ncols, nrows, file, precision);
    else
        ok = ok && writeGridValues(grid, ncols, nrows, file);
    // closeWrittenFile is given whether every write succeeded, and the write counts only when the
    // close also succeeds. errno's text is added to the message.
    if (!closeWrittenFile(file, ok)) {
        setFileError(name + ": the file could not be written completely: " + std::strerror(errno));
        return 0;
    }
    return 1;
}

} // namespace

int writeDoubleGrid(double **grid, int ncols, int nrows, const char *baseName, int step,
                    const char *substateName, const AsciiGridHeader &header, SavePrecision precision)
{
    return writeGrid(grid, ncols, nrows, baseName, step, substateName, header, precision);
}

int writeIntGrid(int32_t **grid, int ncols, int nrows, const char *baseName, int step,
                 const char *substateName, const AsciiGridHeader &header, SavePrecision precision)
{
    return writeGrid(grid, ncols, nrows, baseName, step, substateName, header, precision);
}

std::string projectionFileName(const std::string &gridPath)
{
    // The grid path with its extension swapped: dem/site.asc becomes dem/site.prj, and a path with
    // no extension gets .prj added.
    return std::filesystem::path(gridPath).replace_extension(".prj").string();
}

namespace {

// The whole file when it is a small text file, else "".
std::string readProjectionText(const std::string &path)
{
    // Opened without waiting, and read only when regular: a pipe or a device
    // named like a .prj must not hang or flood the load.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return {};
    }
    // When fdopen fails, the descriptor is still open and is closed here.
    FilePtr file(fdopen(fd, "rb"));
    if (!file) {
        close(fd);
        return {};
    }
    // One byte beyond the cap tells an oversized file from one at the cap.
    std::string text(kMaxProjectionBytes + 1, '\0');
    const size_t length = std::fread(text.data(), 1, text.size(), file.get());
    // A read error, or a length past the cap, gives "", the same as no projection.
    if (std::ferror(file.get()) || length > kMaxProjectionBytes)
        return {};
    text.resize(length);
    bool printable = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes other than line breaks and tabs mean a binary file,
        // which copied beside every saved grid would only spread the damage.
        if (byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t')
            return {};
        // At least one visible character is required, so a file of blanks and line breaks counts
        // as no projection.
        printable = printable || (byte > 0x20 && byte != 0x7f);
    }
    return printable ? text : std::string();
}

} // namespace

std::string readProjectionOf(const std::string &gridPath)
{
    // Files made on systems that ignore case often carry the upper-case name.
    const std::string lower = projectionFileName(gridPath);
    // The lower-case name is tried first. An upper-case .PRJ is read when the lower-case one is
    // missing or unusable.
    std::string text = readProjectionText(lower);
    if (text.empty())
        text = readProjectionText(std::filesystem::path(gridPath).replace_extension(".PRJ").string());
    return text;
}

bool writeProjectionFile(const std::string &path, const std::string &text)
{
    FILE *file = openForWriting(path);
    if (!file)
        return false;
    // Writes the text exactly as given; a partial write counts as a failure.
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!closeWrittenFile(file, ok)) {
        setFileError(path + ": the file could not be written completely: " + std::strerror(errno));
        return false;
    }
    return true;
}

// The whole grid is read into locals first, so a failure at any point returns 0 and leaves the
// model and globals as they were. Only then are the old grids freed, and the size, cell size and
// cell area (cellsize squared: 10 gives 100) set. The grids are allocated from the read values,
// and the initial altitude is copied into the altitude. The header, projection and path are
// recorded.
int readMorphology(const char *path, CAModel &model)
{
    FileErrorScope scope;
    FilePtr file = openForReading(path);
    if (!file)
        return 0;
    TokenReader reader(file.get(), path);
    AsciiGridHeader header;
    double **values = nullptr;
    if (readWholeGrid(reader, header, values) != kHeaderValid)
        return 0;
    // The grid file is closed before its projection file is read.
    file.reset();
    std::string projection = readProjectionOf(path);

    // Only now, with the whole file good, is the old state replaced.
    model.freeGrids();
    model.ncols = header.ncols;
    model.nrows = header.nrows;
    model.cellSize = header.cellsize;
    model.cellArea = header.cellsize * header.cellsize;
    model.allocateGrids(values);
    adviseWholeGridUse(model.initialAltitude, model.ncols, model.nrows);
    copyGrid(model.initialAltitude, model.altitude, model.ncols, model.nrows);
    model.frame.header = header;
    model.frame.projection = std::move(projection);
    morphologyHeader = header;
    morphologyProjection = model.frame.projection;
    loadedFiles["Morphology File"] = path;
    return 1;
}

// Requires a morphology, since the real event is checked against its header and sized to its grid.
// A new grid gets an empty box, so only the file's nonzero cells are written into it. A grid kept
// from an earlier load gets no box, so commitGridFile takes its whole-grid copy path.
int readRealEvent(const char *path, CAModel &model)
{
    FileErrorScope scope;
    if (model.hasGrids()) {
        // A new grid holds zeros; an old one may hold anything.
        CellBox newGrid;
        const bool fresh = !model.realEvent;
        if (fresh)
            model.realEvent = allocDoubleGrid(model.ncols, model.nrows);
        if (readCheckedGrid(path, model.realEvent, nullptr, model.frame.header, fresh ? &newGrid : nullptr)) {
            loadedFiles["Real Event File"] = path;
            return 1;
        }
    } else {
        setFileError(std::string(path) + ": load a morphology before a real event");
    }
    // A failed real-event load leaves no real event, also when one was loaded before.
    freeGrid(model.realEvent, model.ncols);
    model.realEvent = nullptr;
    return 0;
}

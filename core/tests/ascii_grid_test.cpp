/*
 * Tests the ASCII grid reader and writer. It checks the header code for each malformed file, and
 * that a rejected header leaves the caller's struct unchanged while setting the error text. It
 * also chains the FILE*-level header and value readers, checks bit-exact cell values across
 * read-buffer boundaries, compares headers against the loaded morphology, and checks the exact
 * text of written grids and failed writes. Each test writes its inputs through the FilesTest
 * fixture and reads back into the fixture's model and the shared morphologyHeader, lastGridHeader
 * and loadedFiles state. Every grid is indexed [column][row].
 */
#include "core/AsciiGrid.h"

#include "core/Grid.h"
#include "core/NumberText.h"
#include "core/TextFile.h"
#include "core/TokenReader.h"
#include "core/tests/FileFixtures.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Opens the file and returns only readGridHeader's code through a TokenReader, so cases can check
// the code without loading anything into the model.
int headerCode(const std::string &path, AsciiGridHeader &header)
{
    FilePtr file(std::fopen(path.c_str(), "r"));
    TokenReader reader(file.get(), path);
    return readGridHeader(header, reader);
}

// One header case: the whole file text and the code readGridHeader must return for it; name only
// labels failures.
struct HeaderCase {
    const char *name;
    std::string text;
    int code;
};

using GridFiles = FilesTest;

TEST_F(GridFiles, HeaderFaultsGiveTheirCodes)
{
    // Exactly the 3 x 2 = 6 values the generated header announces, so each case changes just one
    // thing against it.
    const std::string six = "1 2 3\n4 5 6\n";
    // The count cases show that readGridHeader also scans the body: five or seven values fail as
    // kHeaderBadSize, and so does a value token too long to read. 100000 x 100000 = 1e10 cells
    // passes neither per dimension check nor the int32 limit of 2147483647. 1000 x 1000 is within
    // int32 but cannot fit in the dozen bytes after the header. 1e999 overflows to infinity and
    // counts as a bad cellsize, while an infinite corner is a bad value.
    const HeaderCase cases[] = {
        {"valid", gridHeader("3", "2") + six, kHeaderValid},
        {"last value without line end", gridHeader("3", "2") + "1 2 3\n4 5 6", kHeaderValid},
        {"upper-case key",
         "NCOLS 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
         "NODATA_value -9999\n" +
             six,
         kHeaderBadKey},
        {"keys out of order",
         "nrows 2\nncols 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
         "NODATA_value -9999\n" +
             six,
         kHeaderBadKey},
        {"bad cellsize key",
         "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\nCellSize 1\n"
         "NODATA_value -9999\n" +
             six,
         kHeaderBadCellsizeKey},
        {"no NODATA_value", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n" + six, kHeaderBadKey},
        {"empty file", "", kHeaderBadKey},
        {"five values", gridHeader("3", "2") + "1 2 3\n4 5\n", kHeaderBadSize},
        {"seven values", gridHeader("3", "2") + six + "7\n", kHeaderBadSize},
        {"ncols 0", gridHeader("0", "2"), kHeaderBadSize},
        {"nrows negative", gridHeader("3", "-2") + six, kHeaderBadSize},
        {"ncols not a number", gridHeader("three", "2") + six, kHeaderBadSize},
        {"nrows over int32", gridHeader("3", "3000000000") + six, kHeaderBadSize},
        {"cells over int32", gridHeader("100000", "100000") + six, kHeaderBadSize},
        {"more cells than the file can hold", gridHeader("1000", "1000") + six, kHeaderBadSize},
        {"cellsize 0", gridHeader("3", "2", "0", "0", "0") + six, kHeaderBadCellsize},
        {"cellsize negative", gridHeader("3", "2", "0", "0", "-1") + six, kHeaderBadCellsize},
        {"cellsize nan", gridHeader("3", "2", "0", "0", "nan") + six, kHeaderBadCellsize},
        {"cellsize 1e999", gridHeader("3", "2", "0", "0", "1e999") + six, kHeaderBadCellsize},
        {"xllcorner inf", gridHeader("3", "2", "inf") + six, kHeaderBadValue},
        {"over-long value token", gridHeader("3", "2") + "1 2 3\n4 5 " + std::string(5000, '6'),
         kHeaderBadSize},
    };
    for (const HeaderCase &c : cases) {
        AsciiGridHeader header;
        header.ncols = 77; // must survive every rejection
        // Clears the error first, so a message left by an earlier case cannot satisfy the
        // non-empty check below.
        clearFileError();
        const int code = headerCode(write("h.asc", c.text), header);
        EXPECT_EQ(code, c.code) << c.name << ": " << lastFileError();
        // Only on rejection are the sentinel and the error text checked; a valid read is expected
        // to overwrite ncols.
        if (code != kHeaderValid) {
            EXPECT_EQ(header.ncols, 77) << c.name;
            EXPECT_FALSE(lastFileError().empty()) << c.name;
        }
    }
}

TEST_F(GridFiles, ErrorTextNamesFileLineAndTokens)
{
    const std::string path =
        write("maunga.asc", "ncols 3\nnrows 2\nXLLCORNER 0\nyllcorner 0\ncellsize 1\nNODATA_value 0\n");
    EXPECT_EQ(readMorphology(path.c_str(), model), 0);
    EXPECT_EQ(lastFileError(), path + ": line 3: expected key \"xllcorner\", found \"XLLCORNER\"");
    // The next top-level read starts with a clean slate.
    EXPECT_EQ(readMorphology(write("good.asc", kMorphology).c_str(), model), 1);
    EXPECT_EQ(lastFileError(), "");
}

// After a valid header the stdio position is at the first value, so the
// FILE*-level functions can be chained.
TEST_F(GridFiles, FileLevelHeaderAndValues)
{
    FilePtr file(std::fopen(write("f.asc", kMorphology).c_str(), "r"));
    AsciiGridHeader header;
    // The FILE* overload of readGridHeader, as opposed to the TokenReader one used by headerCode
    // above.
    ASSERT_EQ(readGridHeader(header, file.get()), kHeaderValid);
    EXPECT_EQ(header.ncols, 4);
    EXPECT_EQ(header.nrows, 3);
    EXPECT_EQ(header.xllcorner, 100);
    EXPECT_EQ(header.yllcorner, 200);
    EXPECT_EQ(header.cellsize, 10);
    EXPECT_EQ(header.NODATA_value, -9999);
    // Columns come first in the size and index, so this is 4 columns of 3 rows and freeGrid later
    // takes the column count.
    double **grid = allocDoubleGrid(4, 3);
    ASSERT_TRUE(readGridValues(grid, 4, 3, file.get()));
    EXPECT_EQ(grid[0][0], 10);
    EXPECT_EQ(grid[3][0], 13); // column 3 of the first line
    // grid[1][2] is column 1 of the third line, 31. grid[3][2] is the NODATA cell, which is read
    // as the plain number -9999.
    EXPECT_EQ(grid[1][2], 31);
    EXPECT_EQ(grid[3][2], -9999);
    freeGrid(grid, 4);
}

// Runs of one value, values the quick paths leave to the general one, every
// separator and tokens cut by the read buffer (the file is several buffers
// long): each cell reads as parseDecimal reads its token, in the morphology
// and in the optional lava grids alike.
TEST_F(GridFiles, EveryValueReadsAsItsToken)
{
    // Repeated "0.00" entries weight the random draw toward zeros. The other entries cover signed
    // zero, an exponent, a leading plus, integers, many significant digits and a negative
    // fraction. There are 16 entries, so (state >> 16) % 16 picks one.
    const char *tokens[] = {"0.00",
                            "0.00",
                            "0.00",
                            "0.00",
                            "12.5",
                            "-0.00",
                            "1e2",
                            "0",
                            "7",
                            "+3.25",
                            "0.00",
                            "1234567.8901234",
                            "1234567890123456",
                            "-45.125",
                            "0.00",
                            "0.00"};
    // 301 x 240 = 72240 cells, enough text to span several read buffers, as asserted below.
    const int ncols = 301, nrows = 240;
    std::string text = gridHeader(std::to_string(ncols), std::to_string(nrows));
    // Expected tokens are stored at c * nrows + r, matching the [column][row] layout they are
    // checked against.
    std::vector<std::string> cells(size_t(ncols) * nrows);
    // A fixed seed for the linear congruential step below makes the file, and any failing cell,
    // the same on every run.
    unsigned state = 12345;
    for (int r = 0; r < nrows; ++r) {
        for (int c = 0; c < ncols; ++c) {
            state = state * 1103515245u + 12345u;
            // Long stretches of zeros, then a mix.
            const bool zeros = (r / 20) % 2 == 0 && c < 250;
            const std::string token = zeros ? "0.00" : tokens[(state >> 16) % std::size(tokens)];
            cells[size_t(c) * nrows + size_t(r)] = token;
            text += token;
            // After each token: two spaces when (state >> 8) % 17 is 0, otherwise a tab when it is
            // divisible by 23, otherwise one space. Lines therefore also end in a separator.
            text += (state >> 8) % 17 == 0 ? "  " : (state >> 8) % 23 == 0 ? "\t" : " ";
        }
        // Rows 0, 7, 14, ... end in CRLF and the others in LF.
        text += r % 7 == 0 ? "\r\n" : "\n";
    }
    // At least four buffers of text, so many tokens are split across refills.
    ASSERT_GT(text.size(), 4 * TokenReader::kBufferSize);
    const std::string path = write("many.asc", text);

    ASSERT_EQ(readMorphology(path.c_str(), model), 1) << lastFileError();
    double **lava = allocDoubleGrid(ncols, nrows);
    CellBox box;
    // The same file is read again as a lava grid, checked against the header of the morphology
    // just loaded from it.
    ASSERT_EQ(readCheckedGrid(path.c_str(), lava, nullptr, model.frame.header, &box), 1) << lastFileError();
    for (int c = 0; c < ncols; ++c) {
        for (int r = 0; r < nrows; ++r) {
            double expected = 0;
            ASSERT_TRUE(parseDecimal(cells[size_t(c) * nrows + size_t(r)], expected));
            // memcmp compares bit patterns, so "-0.00" must come back as negative zero; EXPECT_EQ
            // would treat it as equal to 0.
            ASSERT_EQ(std::memcmp(&model.altitude[c][r], &expected, sizeof expected), 0) << c << "," << r;
            ASSERT_EQ(std::memcmp(&lava[c][r], &expected, sizeof expected), 0) << c << "," << r;
        }
    }
    freeGrid(lava, ncols);
}

// The loaded morphology has origin (100, 200) and cellsize 10. A shift of exactly one cell (110,
// or 190) is accepted, while 110.001 or 189.5 is rejected. A cellsize off by 1e-6 is rejected,
// NODATA_value may differ, and 3 x 4 is rejected although it also holds 12 cells.
TEST_F(GridFiles, CompareAgainstTheMorphology)
{
    ASSERT_EQ(readMorphology(write("m.asc", kMorphology).c_str(), model), 1);
    const std::string values = "1 2 3 4\n5 6 7 8\n9 10 11 12\n";
    struct Case {
        const char *name;
        std::string header;
        int code;
    };
    const Case cases[] = {
        {"same", gridHeader("4", "3"), kHeaderValid},
        {"x shifted by one cell", gridHeader("4", "3", "110"), kHeaderValid},
        {"y shifted back by one cell", gridHeader("4", "3", "100", "190"), kHeaderValid},
        {"x shifted by more", gridHeader("4", "3", "110.001"), kHeaderBadOrigin},
        {"y shifted by more", gridHeader("4", "3", "100", "189.5"), kHeaderBadOrigin},
        {"cellsize in the 6th decimal", gridHeader("4", "3", "100", "200", "10.000001"), kHeaderBadCellsize},
        {"other NODATA_value", gridHeader("4", "3", "100", "200", "10", "-1"), kHeaderValid},
        {"other width", gridHeader("3", "4"), kHeaderBadSize},
    };
    for (const Case &c : cases) {
        const std::string path = write("r.asc", c.header + values);
        AsciiGridHeader header;
        // Each header is valid on its own, so any rejection comes from compareGridHeaders alone.
        ASSERT_EQ(headerCode(path, header), kHeaderValid) << c.name;
        EXPECT_EQ(compareGridHeaders(header, morphologyHeader), c.code) << c.name;
        // readRealEvent applies the same comparison: it loads only when the header matches and
        // otherwise leaves realEvent null.
        EXPECT_EQ(readRealEvent(path.c_str(), model), c.code == kHeaderValid ? 1 : 0) << c.name;
        EXPECT_EQ(model.realEvent != nullptr, c.code == kHeaderValid) << c.name;
        if (c.code == kHeaderValid) {
            // realEvent[3][2] is the last value of the last line, 12.
            EXPECT_EQ(model.realEvent[3][2], 12) << c.name;
        }
    }
}

// Values that are not plain finite decimals make the file invalid, and the
// loaded model, its header and the reference header stay exactly as they were.
TEST_F(GridFiles, BadValuesLeaveTheModelUntouched)
{
    ASSERT_EQ(readMorphology(write("m.asc", kMorphology).c_str(), model), 1);
    // Kept so the test can show that a rejected file did not reallocate the altitude grid.
    double **altitude = model.altitude;
    const std::string bads[] = {"nan", "inf",   "-inf", "1e999", "0x1A",
                                "1,5", "1.5.2", "-",    "12abc", std::string(5000, '9')};
    for (const std::string &bad : bads) {
        const std::string text = gridHeader("2", "2", "0", "0", "5") + "1 2\n" + bad + " 4\n";
        EXPECT_EQ(readMorphology(write("bad.asc", text).c_str(), model), 0) << bad;
        EXPECT_NE(lastFileError().find("line 8"), std::string::npos) << lastFileError();
        EXPECT_EQ(model.altitude, altitude);
        // The model keeps kMorphology's 4 columns and cellsize 10 rather than anything from the 2
        // x 2 file.
        EXPECT_EQ(model.ncols, 4);
        EXPECT_EQ(model.cellSize, 10);
        EXPECT_EQ(model.altitude[3][1], 23);
        EXPECT_EQ(morphologyHeader.ncols, 4);
        EXPECT_EQ(morphologyHeader.cellsize, 10);
        // The map of loaded files still points at the earlier, accepted morphology.
        EXPECT_EQ(loadedFiles["Morphology File"], dir.file("m.asc"));
    }
}

TEST_F(GridFiles, MorphologyFillsTheModel)
{
    // A real event is loaded first, so the test can show that the later morphology load discards
    // it.
    ASSERT_EQ(readMorphology(write("r.asc", kMorphology).c_str(), model), 1);
    ASSERT_EQ(readRealEvent(write("e.asc", kMorphology).c_str(), model), 1);
    EXPECT_EQ(loadedFiles["Real Event File"], dir.file("e.asc"));
    // A 2 x 1 grid with cellsize 2.5, so cellArea must be 2.5 x 2.5 = 6.25.
    const std::string path = write("m.asc", gridHeader("2", "1", "0", "0", "2.5") + "1.25 -3\n");
    ASSERT_EQ(readMorphology(path.c_str(), model), 1);
    EXPECT_EQ(model.ncols, 2);
    EXPECT_EQ(model.nrows, 1);
    EXPECT_EQ(model.cellSize, 2.5);
    EXPECT_EQ(model.cellArea, 6.25);
    // Both the working altitude and the kept initial altitude receive the file's values.
    for (double **grid : {model.altitude, model.initialAltitude}) {
        EXPECT_EQ(grid[0][0], 1.25);
        EXPECT_EQ(grid[1][0], -3);
    }
    // The step's scratch copy is made as the window reaches a cell, not at load.
    EXPECT_EQ(model.altitudeNext[0][0], 0);
    EXPECT_EQ(model.thickness[1][0], 0);
    EXPECT_EQ(model.realEvent, nullptr); // a new morphology drops the real event
    EXPECT_EQ(morphologyHeader.cellsize, 2.5);
    EXPECT_EQ(loadedFiles["Morphology File"], path);
}

TEST_F(GridFiles, FailedRealEventDropsTheRealEvent)
{
    ASSERT_EQ(readMorphology(write("m.asc", kMorphology).c_str(), model), 1);
    ASSERT_EQ(readRealEvent(write("e.asc", kMorphology).c_str(), model), 1);
    // A 2 x 1 grid does not match the 4 x 3 morphology, so the previously loaded real event is
    // dropped too.
    EXPECT_EQ(readRealEvent(write("small.asc", gridHeader("2", "1") + "1 2\n").c_str(), model), 0);
    EXPECT_EQ(model.realEvent, nullptr);
    // The rejected file's header is still kept as the latest grid header.
    EXPECT_EQ(lastGridHeader.ncols, 2);
    EXPECT_EQ(readRealEvent(dir.file("missing.asc").c_str(), model), 0);
    EXPECT_NE(lastFileError().find("cannot open"), std::string::npos);
}

// Header and values chosen to show the written formats: integers for the size, six decimals for
// the other header fields, and two decimals for the cells.
TEST_F(GridFiles, WrittenGridsReadBack)
{
    AsciiGridHeader header;
    header.ncols = 3;
    header.nrows = 2;
    header.xllcorner = 100.5;
    header.yllcorner = -2;
    header.cellsize = 10;
    header.NODATA_value = -9999;
    double **grid = allocDoubleGrid(3, 2);
    const double values[2][3] = {{0, -9999, 1.005}, {-0.004, 12345.678, 2.5}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            grid[c][r] = values[r][c];
    // The output name is the base, the step zero-padded to 12 digits and the grid name, joined by
    // underscores and ending in .stt.
    ASSERT_EQ(writeDoubleGrid(grid, 3, 2, dir.file("g").c_str(), 7, "Thickness", header), 1);
    const std::string path = dir.file("g_000000000007_Thickness.stt");
    // The double nearest 1.005 lies just below it, so it prints as 1.00; -0.004 prints as -0.00
    // and 12345.678 as 12345.68. Every value is followed by a space and every row by a line end.
    EXPECT_EQ(readWholeFile(path), "ncols\t\t3\nnrows\t\t2\nxllcorner\t100.500000\n"
                                   "yllcorner\t-2.000000\ncellsize\t10.000000\n"
                                   "NODATA_value\t-9999.000000\n"
                                   "0.00 -9999.00 1.00 \n-0.00 12345.68 2.50 \n");
    // Reading the file back shows the rounding stays: the cell is 12345.68, not 12345.678.
    ASSERT_EQ(readMorphology(path.c_str(), model), 1);
    EXPECT_EQ(model.altitude[1][0], -9999);
    EXPECT_EQ(model.altitude[1][1], 12345.68);
    EXPECT_EQ(morphologyHeader.xllcorner, 100.5);

    int32_t **ids = allocIntGrid(3, 2);
    zeroGrid(ids, 3, 2);
    ids[2][1] = -9999;
    ids[0][0] = 12;
    // With step -1 the step is left out of the name, giving g_Vents.stt.
    ASSERT_EQ(writeIntGrid(ids, 3, 2, dir.file("g").c_str(), -1, "Vents", header), 1);
    const std::string text = readWholeFile(dir.file("g_Vents.stt"));
    // Taking the text from "12 " skips the header; integer cells, the NODATA one included, are
    // written without decimals.
    EXPECT_EQ(text.substr(text.find("12 ")), "12 0 0 \n0 0 -9999 \n");
    freeGrid(ids, 3);
    freeGrid(grid, 3);
}

TEST_F(GridFiles, FailedWritesReturnZero)
{
    double **grid = allocDoubleGrid(200, 200);
    zeroGrid(grid, 200, 200);
    AsciiGridHeader header;
    header.ncols = header.nrows = 200;
    // The directory does not exist, so the open fails and the call returns 0 with a "cannot open
    // for writing" error.
    EXPECT_EQ(writeDoubleGrid(grid, 200, 200, dir.file("no/such/dir/g").c_str(), 0, "Morphology", header), 0);
    EXPECT_NE(lastFileError().find("cannot open for writing"), std::string::npos);
    // A null grid is also refused with 0.
    EXPECT_EQ(writeDoubleGrid(nullptr, 200, 200, dir.file("g").c_str(), 0, "M", header), 0);

    // /dev/full opens for writing but fails writes with no space left, so writeGridValues must
    // report the failure.
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(writeGridValues(grid, 200, 200, full));
    std::fclose(full);
    freeGrid(grid, 200);
}

} // namespace

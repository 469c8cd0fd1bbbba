/*
 * Tests reading vent maps and emission rate files into a model, rebuilding a vent map from a vent
 * list, attaching emission records to vents, and writing emission files back. The fixture tests
 * start from FilesTest's model, written files and error state. Each bad input must return 0, leave
 * a non-empty lastFileError, and keep in place what an earlier good file loaded. The emission
 * cases first load a morphology, a vents map and a sample emission file, because rates are matched
 * against the model's vents and a rejection must keep the earlier rates.
 */
#include "core/VentsFile.h"

#include "core/Grid.h"
#include "core/tests/FileFixtures.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using VentsFiles = FilesTest;
using Rates = std::vector<double>;

// The 4-by-3 map has nonzero ids in three cells, and cells holding 0 or -9999 give no vent. Vents
// come out sorted by column, then row: column 0 row 2 (id 7), column 1 row 0 (id 3), column 3 row
// 1 (id 3). So two cells sharing id 3 make two separate vents, and rows count the text lines from
// the top.
TEST_F(VentsFiles, MapGivesVentsInColumnThenRowOrder)
{
    // The morphology sets the grid the vents map must match in size and origin, so it is read
    // first.
    ASSERT_EQ(readMorphology(write("m.asc", kMorphology).c_str(), model), 1);
    const std::string path = write("v.stt", gridHeader("4", "3") + "0 3 0 0\n"
                                                                   "0 0 0 3\n"
                                                                   "7 -9999 0 -9999\n");
    ASSERT_EQ(readVents(path.c_str(), model), 1) << lastFileError();
    ASSERT_EQ(model.vents.size(), 3u);
    const int expected[3][3] = {{0, 2, 7}, {1, 0, 3}, {3, 1, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model.vents[i].col, expected[i][0]);
        EXPECT_EQ(model.vents[i].row, expected[i][1]);
        EXPECT_EQ(model.vents[i].id, expected[i][2]);
        EXPECT_TRUE(model.vents[i].rates.empty());
    }
    EXPECT_EQ(loadedFiles["Vents File"], path);
    // Only the vent list is kept from the map; no map grid is left on the model.
    EXPECT_EQ(model.ventsMap, nullptr);
}

// Each map breaks one rule: a negative value that is not NODATA, a non-integer id, a size or
// origin unlike the morphology's, or a row short of values. The sample's vents and rates must
// survive every one of these.
TEST_F(VentsFiles, RejectedMapsLeaveTheVents)
{
    loadSample();
    const std::vector<Vent> before = model.vents;
    struct Case {
        const char *name;
        std::string text;
    };
    const Case cases[] = {
        {"negative value other than NODATA", gridHeader("4", "3") + "0 0 0 0\n0 -1 0 0\n0 0 0 0\n"},
        {"fractional id", gridHeader("4", "3") + "0 0 0 0\n0 1.5 0 0\n0 0 0 0\n"},
        {"other size", gridHeader("3", "3") + "0 0 0\n0 1 0\n0 0 0\n"},
        {"origin two cells away", gridHeader("4", "3", "120") + "0 0 0 0\n0 1 0 0\n0 0 0 0\n"},
        {"missing value", gridHeader("4", "3") + "0 0 0 0\n0 1 0 0\n0 0 0\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(readVents(write("bad.stt", c.text).c_str(), model), 0) << c.name;
        EXPECT_FALSE(lastFileError().empty()) << c.name;
        // Stops on a size change, since indexing model.vents by the old count would otherwise run
        // past its end.
        ASSERT_EQ(model.vents.size(), before.size()) << c.name;
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(model.vents[i].id, before[i].id) << c.name;
            EXPECT_EQ(model.vents[i].rates, before[i].rates) << c.name;
        }
    }
}

// -9999 is valid only when it is the NODATA value passed in; with -1 as NODATA it counts as a
// negative id. ventsToMap writes each vent's id in list order, so a later vent on the same cell
// overwrites an earlier one and a vent outside the grid is dropped. Cells without a vent, the
// -9999 one included, read 0 afterwards.
TEST(VentsMap, ValidityAndRebuild)
{
    int32_t **map = allocIntGrid(2, 2);
    zeroGrid(map, 2, 2);
    map[1][1] = -9999;
    EXPECT_TRUE(ventsMapIsValid(map, 2, 2, -9999));
    EXPECT_FALSE(ventsMapIsValid(map, 2, 2, -1));
    std::vector<Vent> vents(3);
    vents[0] = {0, 1, 4, {}};
    vents[1] = {5, 0, 9, {}}; // outside the map: skipped
    vents[2] = {0, 1, 6, {}}; // same cell: the later vent wins
    ventsToMap(map, 2, 2, vents);
    EXPECT_EQ(map[0][1], 6);
    EXPECT_EQ(map[1][1], 0);
    EXPECT_EQ(map[0][0] + map[1][0], 0);
    freeGrid(map, 2);
}

// One emission file with its expected return; the time and both vents' rates are checked only when
// result is 1.
struct EmissionCase {
    const char *name;
    std::string text;
    int result;
    uint32_t time;
    Rates vent1, vent2; // the rates of the vents when accepted
};

TEST_F(VentsFiles, EmissionRateFiles)
{
    // Vent 2's block, added to most cases so that each text tests just one thing while vent 2
    // still gets rates.
    const std::string block2 = "[VENT_ID] 2 [EMISSION_RATE] 7 ";
    // An empty [EMISSION_RATE] block gives a vent no rates when another block follows, but a
    // single 0 when [END] closes it. The time must be a non-negative integer that fits int32. Each
    // vent of the map needs a block, and each block needs a known id. Only the first value of a
    // rate list must be at least 0, and nan, overflowing and over-long numbers are refused.
    const EmissionCase cases[] = {
        {"sample", kEmission, 1, 3600, {5.5, 6}, {7}},
        {"blocks in any order",
         "[TIME] 60 " + block2 + "[VENT_ID] 1 [EMISSION_RATE] 1 2 3 [END]",
         1,
         60,
         {1, 2, 3},
         {7}},
        {"second block of a vent wins",
         "[TIME] 1 [VENT_ID] 1 [EMISSION_RATE] 1 " + block2 + "[VENT_ID] 1 [EMISSION_RATE] 9 8 [END]",
         1,
         1,
         {9, 8},
         {7}},
        {"only the first rate must be >= 0",
         "[TIME] 1 [VENT_ID] 1 [EMISSION_RATE] 0 -2 " + block2 + "[END]",
         1,
         1,
         {0, -2},
         {7}},
        {"block without rates", "[TIME] 1 [VENT_ID] 1 [EMISSION_RATE] " + block2 + "[END]", 1, 1, {}, {7}},
        {"block closed by [END] emits 0 once",
         "[TIME] 0 [VENT_ID] 1 [EMISSION_RATE] 4 " + std::string("[VENT_ID] 2 [EMISSION_RATE] [END]"),
         1,
         0,
         {4},
         {0}},
        {"no [TIME]", "60 " + block2 + "[VENT_ID] 1 [EMISSION_RATE] 1 [END]", 0, 0, {}, {}},
        {"negative time", "[TIME] -5 " + block2 + "[VENT_ID] 1 [EMISSION_RATE] 1 [END]", 0, 0, {}, {}},
        {"time over int32",
         "[TIME] 9999999999 " + block2 + "[VENT_ID] 1 [EMISSION_RATE] 1 [END]",
         0,
         0,
         {},
         {}},
        {"unknown vent",
         "[TIME] 1 [VENT_ID] 1 [EMISSION_RATE] 1 " + block2 + "[VENT_ID] 5 [EMISSION_RATE] 1 [END]",
         0,
         0,
         {},
         {}},
        {"negative vent number", "[TIME] 1 [VENT_ID] -1 [EMISSION_RATE] 1 [END]", 0, 0, {}, {}},
        {"no block for vent 2", "[TIME] 1 [VENT_ID] 1 [EMISSION_RATE] 1 [END]", 0, 0, {}, {}},
        {"no block for vent 1", "[TIME] 1 " + block2 + "[END]", 0, 0, {}, {}},
        {"no [END]", "[TIME] 1 [VENT_ID] 1 [EMISSION_RATE] 1 " + block2, 0, 0, {}, {}},
        {"no [EMISSION_RATE]", "[TIME] 1 [VENT_ID] 1 1 2 " + block2 + "[END]", 0, 0, {}, {}},
        {"negative first rate", "[TIME] 1 [VENT_ID] 1 [EMISSION_RATE] -1 " + block2 + "[END]", 0, 0, {}, {}},
        {"rate nan", "[TIME] 1 [VENT_ID] 1 [EMISSION_RATE] 1 nan " + block2 + "[END]", 0, 0, {}, {}},
        {"rate 1e999", "[TIME] 1 [VENT_ID] 1 [EMISSION_RATE] 1e999 " + block2 + "[END]", 0, 0, {}, {}},
        {"over-long rate",
         "[TIME] 1 [VENT_ID] 1 [EMISSION_RATE] " + std::string(5000, '1') + " " + block2 + "[END]",
         0,
         0,
         {},
         {}},
        {"empty file", "", 0, 0, {}, {}},
    };
    for (const EmissionCase &c : cases) {
        clearFileError();
        // A fresh model per case, so that rates or errors of one case cannot carry into the next.
        CAModel fresh;
        ASSERT_EQ(readMorphology(write("m.asc", kMorphology).c_str(), fresh), 1);
        ASSERT_EQ(readVents(write("v.stt", kVentsMap).c_str(), fresh), 1);
        // A model with rates from an earlier file, to see that a rejection keeps them.
        ASSERT_EQ(readEmissionRate(write("e.txt", kEmission).c_str(), fresh), 1);
        const std::string path = write("case.txt", c.text);
        EXPECT_EQ(readEmissionRate(path.c_str(), fresh), c.result) << c.name << ": " << lastFileError();
        ASSERT_EQ(fresh.vents.size(), 2u);
        // The vent list's order follows the map's cells, not the ids, so each vent is picked by
        // its id.
        const Vent &vent1 = fresh.vents[1].id == 1 ? fresh.vents[1] : fresh.vents[0];
        const Vent &vent2 = fresh.vents[1].id == 2 ? fresh.vents[1] : fresh.vents[0];
        if (c.result == 1) {
            EXPECT_EQ(fresh.emissionTime, c.time) << c.name;
            EXPECT_EQ(vent1.rates, c.vent1) << c.name;
            EXPECT_EQ(vent2.rates, c.vent2) << c.name;
            EXPECT_EQ(loadedFiles["Emission Rate File"], path) << c.name;
        } else {
            // A rejection keeps time 3600, both vents' rates, the stored records and the recorded
            // file name from the sample file loaded before it.
            EXPECT_FALSE(lastFileError().empty()) << c.name;
            EXPECT_EQ(fresh.emissionTime, 3600u) << c.name;
            EXPECT_EQ(vent1.rates, (Rates{5.5, 6})) << c.name;
            EXPECT_EQ(vent2.rates, (Rates{7})) << c.name;
            ASSERT_EQ(fresh.emissionRates.size(), 2u) << c.name;
            EXPECT_EQ(fresh.emissionRates[0].rates, (Rates{5.5, 6})) << c.name;
            EXPECT_EQ(loadedFiles["Emission Rate File"], dir.file("e.txt")) << c.name;
        }
    }
}

// Vent 8 has no record, so its id is returned, while vent 2 has two records and takes the later
// one. Once a record for 8 exists, even one with no rates, every vent is covered and the result is
// 0.
TEST_F(VentsFiles, AttachReportsTheFirstVentWithoutRates)
{
    std::vector<Vent> vents(3);
    vents[0].id = 2;
    vents[1].id = 8;
    vents[2].id = 9;
    std::vector<EmissionRate> records = {{2, {1}}, {2, {3, 4}}, {9, {5}}};
    EXPECT_EQ(attachEmissionRates(records, vents), 8);
    EXPECT_EQ(vents[0].rates, (Rates{3, 4}));
    records.push_back({8, {}});
    EXPECT_EQ(attachEmissionRates(records, vents), 0);
    EXPECT_TRUE(vents[1].rates.empty());
}

// Rates are written with six decimals, so 0.1234567 reads back as 0.123457 and 1e-7 as 0. The file
// name joins the prefix, the step as twelve digits and the suffix. On reading, every record stays
// in file order, the empty one too, while a vent takes the rates of its last block.
TEST_F(VentsFiles, EmissionFileRoundTrip)
{
    loadSample();
    model.emissionTime = 900;
    model.emissionRates = {{2, {0.1234567, 1e-7, 250}}, {1, {}}, {1, {3.5}}};
    model.currentStep = 42;
    ASSERT_EQ(writeEmissionRate(model, dir.file("out").c_str(), "EmissionRate"), 1);
    const std::string path = dir.file("out_000000000042_EmissionRate.txt");
    EXPECT_EQ(readWholeFile(path), "[TIME]\n900\n\n"
                                   "[VENT_ID]\n2\n\n[EMISSION_RATE]\n0.123457\n0.000000\n250.000000\n\n"
                                   "[VENT_ID]\n1\n\n[EMISSION_RATE]\n\n"
                                   "[VENT_ID]\n1\n\n[EMISSION_RATE]\n3.500000\n\n"
                                   "\n[END]");
    CAModel back;
    back.vents = model.vents;
    ASSERT_EQ(readEmissionRate(path.c_str(), back), 1) << lastFileError();
    EXPECT_EQ(back.emissionTime, 900u);
    ASSERT_EQ(back.emissionRates.size(), 3u);
    EXPECT_EQ(back.emissionRates[0].rates, (Rates{0.123457, 0, 250}));
    EXPECT_EQ(back.emissionRates[1].rates, Rates{});
    EXPECT_EQ(back.vents[1].rates, (Rates{0.123457, 0, 250})); // vent 2
    EXPECT_EQ(back.vents[0].rates, (Rates{3.5}));              // vent 1: its last block

    // A prefix inside a folder that does not exist cannot be opened, so writing returns 0.
    EXPECT_EQ(writeEmissionRate(model, dir.file("none/out").c_str(), "EmissionRate"), 0);
    // /dev/full opens but fails each write for lack of space. 20000 rates give far more output
    // than a stream buffer holds, so the failure reaches the writer before the stream is closed.
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    model.emissionRates[0].rates.assign(20000, 1.5);
    EXPECT_FALSE(writeEmissionRateFile(full, model.emissionTime, model.emissionRates));
    std::fclose(full);
}

} // namespace

/*
 * Tests how run files are named from a base path and a step, and how writeConfiguration and
 * readConfiguration carry a model through a parameters file and its companion grid files. The
 * Configurations fixture loads a sample model, gives every cell distinct lava values, and checks a
 * loaded copy against it with expectSameState. The cases cover the file family at step zero and at
 * step 120, exact against rounded numbers, optional companions that are missing or bad, required
 * ones that are missing, and saves that fail. The bundled examples are then loaded, resetRun is
 * checked against a fresh load, and configurationName is tested.
 */
#include "core/Configuration.h"

#include "core/tests/FileFixtures.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

// stepFileName pads the step to twelve digits between the base and the substate. For example, step
// 120 with "Morphology" gives run_000000000120_Morphology.stt. A step of 10^12 or more cannot be
// composed, and any negative step leaves only the base and the substate.
TEST(StepNames, StepFileName)
{
    struct Case {
        long long step;
        const char *substate;
        const char *extension;
        const char *expected; // nullptr: cannot be composed
    };
    const Case cases[] = {
        {0, "", ".cfg", "run_000000000000.cfg"},
        {120, "Morphology", ".stt", "run_000000000120_Morphology.stt"},
        {INT_MAX, "", ".cfg", "run_002147483647.cfg"},
        {999999999999LL, "T", ".stt", "run_999999999999_T.stt"},
        {1000000000000LL, "T", ".stt", nullptr},
        {LLONG_MAX, "", ".cfg", nullptr},
        {-1, "Vents", ".stt", "run_Vents.stt"},
        {INT_MIN, "", ".cfg", "run.cfg"},
        {LLONG_MIN, "", ".cfg", "run.cfg"},
    };
    // out starts as "untouched", so a failed compose can be seen to leave it unchanged.
    for (const Case &c : cases) {
        std::string out = "untouched";
        const bool composed = stepFileName("run", c.step, c.substate, c.extension, out);
        EXPECT_EQ(composed, c.expected != nullptr) << c.step;
        EXPECT_EQ(out, c.expected ? c.expected : "untouched") << c.step;
    }
}

// A step too large for an int, a signed number or a name with no digits all read as 0. For
// example, run_999999999999.cfg gives 0 rather than a wrapped value.
TEST(StepNames, StepFromFileNameAndCompanions)
{
    struct Case {
        const char *path;
        int step;
    };
    const Case cases[] = {
        {"run_000000000120.cfg", 120},
        {"/data/run_002147483647.cfg", INT_MAX},
        {"12345.cfg", 12345}, // shorter than twelve: all of it
        {"run.cfg", 0},
        {"/a/b/run_999999999999.cfg", 0}, // no int32 step
        {"run_-00000000005.cfg", 0},
        {".cfg", 0},
        {"cfg", 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stepFromFileName(c.path), c.step) << c.path;

    // The extension of the given path is dropped and the substate and new extension are added. A
    // two-character name with no extension leaves only the suffix.
    EXPECT_EQ(companionFileName("d/run_000000000120.cfg", "Vents", ".stt"), "d/run_000000000120_Vents.stt");
    EXPECT_EQ(companionFileName("ab", "Vents", ".stt"), "_Vents.stt");

    // The lengths from zero to four cover the empty string, a single character, and both even and
    // odd swaps done in place. The null call must simply return.
    for (const char *text : {"", "a", "ab", "abc", "abcd"}) {
        const std::string original = text;
        std::string reversed = original;
        strrev(reversed.data());
        EXPECT_EQ(reversed, std::string(original.rbegin(), original.rend()));
    }
    strrev(nullptr);
}

// The base SetUp runs before loadSample, and the lava grids are then overwritten so that a shifted
// or transposed read shows up. For example, cell (2,1) holds thickness 2.25, temperature 1021 and
// solidified 1.0.
class Configurations : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        loadSample();
        // A lava state worth saving: every cell differs.
        for (int c = 0; c < model.ncols; ++c) {
            for (int r = 0; r < model.nrows; ++r) {
                model.thickness[c][r] = c + 0.25 * r;
                model.temperature[c][r] = 1000 + c * 10 + r;
                model.solidified[c][r] = 0.5 * c;
            }
        }
    }

    // Only file names are collected, so a test can compare the exact set a save produced, and any
    // leftover extra file breaks that comparison.
    std::set<std::string> filesInDir() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.file("out")))
            names.insert(entry.path().filename().string());
        return names;
    }

    // base() carries no step and no extension; writeConfiguration adds _ with the twelve-digit
    // step, then each companion's suffix.
    std::string base() const { return dir.file("out/run"); }

    // The loaded initialAltitude and the Next grids are compared with the saved current grids, so
    // a load must seed both copies from the one saved state. Only the position and rates of each
    // vent are compared.
    void expectSameState(const CAModel &loaded) const
    {
        ASSERT_EQ(loaded.ncols, model.ncols);
        ASSERT_EQ(loaded.nrows, model.nrows);
        for (int c = 0; c < model.ncols; ++c) {
            for (int r = 0; r < model.nrows; ++r) {
                EXPECT_EQ(loaded.altitude[c][r], model.altitude[c][r]);
                EXPECT_EQ(loaded.initialAltitude[c][r], model.altitude[c][r]);
                EXPECT_EQ(loaded.thickness[c][r], model.thickness[c][r]);
                EXPECT_EQ(loaded.thicknessNext[c][r], model.thickness[c][r]);
                EXPECT_EQ(loaded.temperature[c][r], model.temperature[c][r]);
                EXPECT_EQ(loaded.temperatureNext[c][r], model.temperature[c][r]);
                EXPECT_EQ(loaded.solidified[c][r], model.solidified[c][r]);
            }
        }
        EXPECT_EQ(loaded.Psigma, model.Psigma);
        EXPECT_EQ(loaded.algorithm, model.algorithm);
        EXPECT_EQ(loaded.emissionTime, model.emissionTime);
        ASSERT_EQ(loaded.vents.size(), model.vents.size());
        for (size_t i = 0; i < model.vents.size(); ++i) {
            EXPECT_EQ(loaded.vents[i].col, model.vents[i].col);
            EXPECT_EQ(loaded.vents[i].row, model.vents[i].row);
            EXPECT_EQ(loaded.vents[i].rates, model.vents[i].rates);
        }
    }
};

// With no real event on the model, the save writes eight files and no RealEvent companion.
TEST_F(Configurations, SaveAtStepZeroAndLoadTheBaseName)
{
    std::filesystem::create_directory(dir.file("out"));
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    EXPECT_EQ(filesInDir(), (std::set<std::string>{
                                "run_000000000000.cfg",
                                "run_000000000000_Morphology.stt",
                                "run_000000000000_Vents.stt",
                                "run_000000000000_EmissionRate.txt",
                                "run_000000000000_Thickness.stt",
                                "run_000000000000_Temperature.stt",
                                "run_000000000000_SolidifiedLavaThickness.stt",
                                "run_000000000000_TotalLavaThickness.stt",
                            }));
    const std::string total = readWholeFile(base() + "_000000000000_TotalLavaThickness.stt");
    // The total file holds thickness plus solidified with two decimals, one row per line. For
    // example, column 3 of row 1 is 3.25 + 1.5 = 4.75.
    EXPECT_NE(total.find("\n0.00 1.50 3.00 4.50 \n0.25 1.75 3.25 4.75 \n"), std::string::npos) << total;

    // The map is cleared so that it shows only what this read recorded.
    loadedFiles.clear();
    CAModel loaded;
    // A base name with no step or extension still loads; it resolves to the step-zero parameters
    // file.
    ASSERT_EQ(readConfiguration(base().c_str(), loaded), 1) << lastFileError();
    EXPECT_EQ(loaded.currentStep, 0);
    expectSameState(loaded);
    EXPECT_EQ(loaded.realEvent, nullptr);
    const std::string stem = base() + "_000000000000";
    EXPECT_EQ(loadedFiles["Parameters File"], base()); // the path as given
    EXPECT_EQ(loadedFiles["Morphology File"], stem + "_Morphology.stt");
    EXPECT_EQ(loadedFiles["Vents File"], stem + "_Vents.stt");
    EXPECT_EQ(loadedFiles["Emission Rate File"], stem + "_EmissionRate.txt");
    EXPECT_EQ(loadedFiles["Lava Thickness File"], stem + "_Thickness.stt");
    EXPECT_EQ(loadedFiles["Temperature File"], stem + "_Temperature.stt");
    EXPECT_EQ(loadedFiles["Solidified Lava File"], stem + "_SolidifiedLavaThickness.stt");
    EXPECT_EQ(loadedFiles.count("Real Event File"), 0u);
    EXPECT_EQ(lastFileError(), "");
}

TEST_F(Configurations, SaveAtStep120WithARealEventAndResume)
{
    std::filesystem::create_directory(dir.file("out"));
    // Loading a real event adds a ninth companion to the save; the cell set to 0.75 checks that
    // its values are carried through.
    ASSERT_EQ(readRealEvent(write("real.asc", kMorphology).c_str(), model), 1);
    model.realEvent[2][1] = 0.75;
    model.currentStep = 120;
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    EXPECT_EQ(filesInDir().size(), 9u);
    EXPECT_EQ(filesInDir().count("run_000000000120_RealEvent.stt"), 1u);

    CAModel loaded;
    // When the full .cfg path is read, that path, rather than a base, is recorded as the
    // Parameters File.
    const std::string cfg = base() + "_000000000120.cfg";
    ASSERT_EQ(readConfiguration(cfg.c_str(), loaded), 1) << lastFileError();
    EXPECT_EQ(loaded.currentStep, 120);
    expectSameState(loaded);
    ASSERT_NE(loaded.realEvent, nullptr);
    EXPECT_EQ(loaded.realEvent[2][1], 0.75);
    EXPECT_EQ(loaded.realEvent[3][2], -9999);
    EXPECT_EQ(loadedFiles["Parameters File"], cfg);
    EXPECT_EQ(loadedFiles["Real Event File"], base() + "_000000000120_RealEvent.stt");
}

TEST_F(Configurations, ExactSaveReadsBackTheSameDoubles)
{
    // Digits that two decimals, "%f" and "%e" would drop, in every file of the family.
    for (int c = 0; c < model.ncols; ++c) {
        for (int r = 0; r < model.nrows; ++r) {
            model.thickness[c][r] = (c + 1) / 3.0 + r * 1e-7;
            model.temperature[c][r] = 1000 + c / 7.0 + r;
            model.solidified[c][r] = c * 1e-9;
            if (model.altitude[c][r] >= 0)
                model.altitude[c][r] += 1.0 / 3;
        }
    }
    model.stoppingThreshold = 0.1234567;
    model.PrTvent = 0.123456789;
    model.Psigma = 5.670374419e-8;
    model.Pclock = 10.0 / 3;
    model.emissionRates[0].rates = model.vents[0].rates = {1.0 / 3, 2.5e-7};
    model.frame.header.xllcorner = 100 + 1.0 / 3;
    // The header cell size, the model's cellSize and cellArea are set together so that the saved
    // values agree with one another.
    model.frame.header.cellsize = model.cellSize = 10.0 / 3;
    model.cellArea = model.cellSize * model.cellSize;
    model.currentStep = 7;
    std::filesystem::create_directory(dir.file("out"));
    ASSERT_EQ(writeConfiguration(base().c_str(), model, SavePrecision::Exact), 1) << lastFileError();

    CAModel loaded;
    ASSERT_EQ(readConfiguration((base() + "_000000000007.cfg").c_str(), loaded), 1) << lastFileError();
    expectSameState(loaded);
    EXPECT_EQ(parametersMap(loaded), parametersMap(model));
    EXPECT_EQ(loaded.stoppingThreshold, model.stoppingThreshold);
    EXPECT_EQ(loaded.cellSize, model.cellSize);
    EXPECT_EQ(loaded.frame.header.xllcorner, model.frame.header.xllcorner);
    // Numbers that "%f" already gives exactly keep their customary form.
    const std::string parameters = readWholeFile(base() + "_000000000007.cfg");
    // 1143 prints as "%f" gives it, while Psigma keeps only the digits it needs to read back
    // equal.
    EXPECT_NE(parameters.find("PTsol\t\t\t\t1143.000000\n"), std::string::npos) << parameters;
    EXPECT_NE(parameters.find("Psigma\t\t\t\t5.670374419e-08\n"), std::string::npos) << parameters;

    // The default save of the same state rounds.
    ASSERT_EQ(writeConfiguration(dir.file("out/rounded").c_str(), model), 1) << lastFileError();
    CAModel rounded;
    ASSERT_EQ(readConfiguration(dir.file("out/rounded_000000000007.cfg").c_str(), rounded), 1)
        << lastFileError();
    // The default save rounds grid values to two decimals and parameters to six. So 1/3 reads back
    // as 0.33, 0.123456789 as 0.123457, and a cell size of 10/3 is not read back exactly.
    EXPECT_EQ(rounded.thickness[0][0], 0.33);
    EXPECT_EQ(rounded.PrTvent, 0.123457);
    EXPECT_NE(rounded.cellSize, model.cellSize);
}

// This test removes the temperature file, writes a real event with the wrong size, and writes a
// solidified file holding "nan"; each is meant to be skipped rather than to fail the load.
TEST_F(Configurations, OptionalCompanionsMayBeMissingOrInconsistent)
{
    std::filesystem::create_directory(dir.file("out"));
    model.currentStep = 3;
    ASSERT_EQ(readRealEvent(write("real.asc", kMorphology).c_str(), model), 1);
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    const std::string stem = base() + "_000000000003";
    std::filesystem::remove(stem + "_Temperature.stt");
    dir.write("out/run_000000000003_RealEvent.stt", gridHeader("2", "2") + "1 2\n3 4\n");
    dir.write("out/run_000000000003_SolidifiedLavaThickness.stt",
              gridHeader("4", "3") + "1 2 3 4\n5 nan 7 8\n9 10 11 12\n");

    loadedFiles.clear();
    CAModel loaded;
    // The load still succeeds with no error message. The missing temperature leaves both
    // temperature grids at zero, yet its path is still recorded.
    ASSERT_EQ(readConfiguration((stem + ".cfg").c_str(), loaded), 1) << lastFileError();
    EXPECT_EQ(lastFileError(), "");
    EXPECT_EQ(loaded.realEvent, nullptr);
    EXPECT_EQ(loadedFiles.count("Real Event File"), 0u);
    EXPECT_EQ(loaded.thickness[3][2], model.thickness[3][2]);
    EXPECT_EQ(loaded.temperature[3][2], 0);
    EXPECT_EQ(loaded.temperatureNext[3][2], 0);
    EXPECT_EQ(loaded.solidified[0][0], 0); // a bad file leaves nothing half-read
    EXPECT_EQ(loadedFiles["Temperature File"], stem + "_Temperature.stt");
}

TEST_F(Configurations, RequiredFilesMustLoad)
{
    std::filesystem::create_directory(dir.file("out"));
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1);
    const std::string stem = base() + "_000000000000";
    // Each required companion is removed in turn and then restored, so each round fails for that
    // one file alone.
    for (const char *companion : {"_Morphology.stt", "_Vents.stt", "_EmissionRate.txt"}) {
        const std::string path = stem + companion;
        const std::string saved = readWholeFile(path);
        std::filesystem::remove(path);
        CAModel loaded;
        EXPECT_EQ(readConfiguration(base().c_str(), loaded), 0) << companion;
        EXPECT_NE(lastFileError().find(companion), std::string::npos) << lastFileError();
        dir.write(std::string("out/run_000000000000") + companion, saved);
    }
    CAModel loaded;
    // With no file present, the error names the step-zero .cfg composed from the base.
    EXPECT_EQ(readConfiguration(dir.file("out/none").c_str(), loaded), 0);
    EXPECT_NE(lastFileError().find("none_000000000000.cfg: cannot open"), std::string::npos)
        << lastFileError();
    // An existing file that is not a parameters file is what gets reported.
    const std::string broken = write("out/broken.cfg", "nonsense");
    EXPECT_EQ(readConfiguration(broken.c_str(), loaded), 0);
    // The error for a malformed file gives the path, the line number, the key expected there and
    // the text found.
    EXPECT_EQ(lastFileError(),
              broken + ": line 1: expected key \"maximum_steps_(0_for_loop)\", found \"nonsense\"");
}

TEST_F(Configurations, FailedSavesReturnZero)
{
    // A directory that does not exist makes the save return 0.
    EXPECT_EQ(writeConfiguration(dir.file("no/such/dir/run").c_str(), model), 0);
    std::filesystem::create_directory(dir.file("out"));
    // A save writes beside the target and renames into place: a link at a
    // companion's name is replaced, never written through (full disks and
    // other failures part-way are in save_faults_test.cpp).
    for (const char *companion : {"_Vents.stt", "_EmissionRate.txt", "_TotalLavaThickness.stt"}) {
        // The out directory is rebuilt each round so that only one link is present in any save.
        std::filesystem::remove_all(dir.file("out"));
        std::filesystem::create_directory(dir.file("out"));
        const std::string path = base() + "_000000000000" + companion;
        // /dev/full fails every write with "no space", so a save that wrote through the link would
        // fail.
        std::filesystem::create_symlink("/dev/full", path);
        EXPECT_EQ(writeConfiguration(base().c_str(), model), 1) << companion << lastFileError();
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << companion;
    }
    CAModel empty;
    // A default-constructed model has no grids to save, and the save returns 0.
    EXPECT_EQ(writeConfiguration(base().c_str(), empty), 0);
}

} // namespace

namespace {

// The configurations shipped with the program load by their base names.
TEST(BundledExamples, Load)
{
    for (const char *base : {"data/examples/maunga_whau/maunga_whau", "data/examples/ramp/ramp"}) {
        CAModel model;
        EXPECT_EQ(readConfiguration(sourcePath(base).c_str(), model), 1) << lastFileError();
        EXPECT_GT(model.ncols, 0) << base;
        EXPECT_FALSE(model.vents.empty()) << base;
        EXPECT_GT(model.Pclock, 0) << base;
    }
}

// A reset clears only what the flow reached: it must leave every grid as a
// fresh load of the same files has it, after a run from step 0 and after a
// run resumed from a saved state with lava on it.
struct ResetCase {
    const char *name;
    int savedAtStep; // 0: the bundled configuration itself
    int threads;
};

class ResetAfterARun : public ::testing::TestWithParam<ResetCase> {};

void startRun(CAModel &model)
{
    // A nonzero step means a saved state was loaded, so the run resumes instead of starting fresh.
    if (model.currentStep == 0)
        model.initFreshStart();
    else
        model.initResume();
}

::testing::AssertionResult sameGrids(const CAModel &a, const CAModel &b)
{
    // The grids are compared one column at a time, nrows doubles each, and the border mask nrows
    // bytes per column. The failure message gives the grid's position in this list.
    const size_t column = sizeof(double) * size_t(a.nrows);
    double **CAModel::*grids[] = {
        &CAModel::altitude,    &CAModel::altitudeNext,    &CAModel::thickness,  &CAModel::thicknessNext,
        &CAModel::temperature, &CAModel::temperatureNext, &CAModel::solidified, &CAModel::initialAltitude};
    for (size_t g = 0; g < std::size(grids); ++g)
        for (int c = 0; c < a.ncols; ++c)
            if (std::memcmp((a.*grids[g])[c], (b.*grids[g])[c], column) != 0)
                return ::testing::AssertionFailure() << "grid " << g << " differs in column " << c;
    for (int c = 0; c < a.ncols; ++c)
        if (std::memcmp(a.borderMask[c], b.borderMask[c], size_t(a.nrows)) != 0)
            return ::testing::AssertionFailure() << "border mask differs in column " << c;
    return ::testing::AssertionSuccess();
}

TEST_P(ResetAfterARun, LeavesEveryGridAsAFreshLoad)
{
    const ResetCase &tc = GetParam();
    TempDir dir;
    std::string path = sourcePath("data/examples/maunga_whau/maunga_whau");
    // The flow is run, saved with exact precision so that its state reads back bit for bit, and
    // the test then starts from that saved .cfg instead of the bundled one.
    if (tc.savedAtStep > 0) {
        CAModel run;
        ASSERT_EQ(readConfiguration(path.c_str(), run), 1) << lastFileError();
        run.initFreshStart();
        for (int step = 0; step < tc.savedAtStep; ++step) {
            ++run.currentStep;
            run.transitionStep();
        }
        ASSERT_EQ(writeConfiguration(dir.file("state").c_str(), run, SavePrecision::Exact), 1)
            << lastFileError();
        std::string saved;
        ASSERT_TRUE(stepFileName(dir.file("state"), tc.savedAtStep, "", ".cfg", saved));
        path = saved;
    }

    CAModel used;
    ASSERT_EQ(readConfiguration(path.c_str(), used), 1) << lastFileError();
    used.setStepThreads(tc.threads);
    startRun(used);
    // The model runs 200 steps on the chosen thread count, then is reset and started fresh again.
    for (int step = 0; step < 200; ++step) {
        ++used.currentStep;
        used.transitionStep();
    }
    used.resetRun();
    used.initFreshStart();

    CAModel fresh;
    ASSERT_EQ(readConfiguration(path.c_str(), fresh), 1) << lastFileError();
    // The fresh model is reset too, so both sides pass through the same resetRun and
    // initFreshStart path.
    fresh.resetRun();
    fresh.initFreshStart();
    EXPECT_TRUE(sameGrids(used, fresh));
    // Only the vents' cells, where the first step starts.
    EXPECT_EQ(used.stateBox.minCol, fresh.stateBox.minCol);
    EXPECT_EQ(used.stateBox.maxRow, fresh.stateBox.maxRow);

    // And the next run is the same as the fresh model's.
    for (CAModel *model : {&used, &fresh})
        for (int step = 0; step < 50; ++step) {
            ++model->currentStep;
            model->transitionStep();
        }
    EXPECT_TRUE(sameGrids(used, fresh));
}

// The name lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Cases, ResetAfterARun,
                         ::testing::Values(ResetCase{"FromStepZero", 0, 1},
                                           ResetCase{"FromStepZeroTwoThreads", 0, 2},
                                           ResetCase{"FromASavedFlow", 150, 1}),
                         [](const ::testing::TestParamInfo<ResetCase> &p) {
                             return std::string(p.param.name);
                         });

// The folder, the .cfg extension and a trailing underscore with twelve digits are removed. A short
// trailing number, as in my_run_2024, is kept.
TEST(ConfigurationNames, AreTheFileNameWithoutFolderStepAndExtension)
{
    struct Case {
        const char *config, *name;
    };
    for (const Case &c : std::vector<Case>{{"data/examples/maunga_whau/maunga_whau", "maunga_whau"},
                                           {"runs/etna_000000001080.cfg", "etna"},
                                           {"etna_000000000000", "etna"},
                                           {"my_run_2024.cfg", "my_run_2024"}})
        EXPECT_EQ(configurationName(c.config), c.name) << c.config;
}

} // namespace

// The morphology's coordinate system (its ESRI .prj) travels with the
// configuration: read with the morphology, written beside every saved grid,
// and never a reason for a load to fail.

#include "core/Configuration.h"

#include "core/Grid.h"
#include "core/tests/FileFixtures.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// WGS 84 / UTM zone 33N as ESRI writes it, with the line ending of a file
// made on Windows: the text is copied byte for byte, never rewritten.
const std::string kUtm33 = kUtm33Prj + "\r\n";

const char *const kGrids[] = {"Morphology",        "Vents",       "RealEvent",
                              "Thickness",         "Temperature", "SolidifiedLavaThickness",
                              "TotalLavaThickness"};

class Projections : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        write("m.prj", kUtm33);
        loadSample(); // the morphology is m.asc
        ASSERT_EQ(readRealEvent(write("real.asc", kMorphology).c_str(), model), 1);
        fs::create_directory(dir.file("out"));
    }

    std::string stem() const { return dir.file("out/run_000000000005"); }

    std::map<std::string, std::string> filesInOut() const
    {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::directory_iterator(dir.file("out")))
            files[entry.path().filename().string()] = readWholeFile(entry.path().string());
        return files;
    }
};

TEST_F(Projections, TravelWithEverySavedGridAndComeBackOnLoad)
{
    EXPECT_EQ(model.frame.projection, kUtm33);
    EXPECT_EQ(morphologyProjection, kUtm33); // what the desktop shows
    model.currentStep = 5;
    ASSERT_EQ(writeConfiguration(dir.file("out/run").c_str(), model), 1) << lastFileError();
    auto files = filesInOut();
    EXPECT_EQ(files.size(), 9u + 7u);
    for (const char *grid : kGrids)
        EXPECT_EQ(files[std::string("run_000000000005_") + grid + ".prj"], kUtm33) << grid;

    CAModel loaded;
    ASSERT_EQ(readConfiguration((stem() + ".cfg").c_str(), loaded), 1) << lastFileError();
    EXPECT_EQ(loaded.frame.projection, kUtm33);

    // A morphology without a .prj drops the coordinate system, and saving a
    // terrain without one over the same name takes the old .prj files away
    // with the old grids.
    ASSERT_EQ(readMorphology(write("plain.stt", kMorphology).c_str(), loaded), 1);
    EXPECT_EQ(loaded.frame.projection, "");
    model.frame.projection.clear();
    ASSERT_EQ(writeConfiguration(dir.file("out/run").c_str(), model), 1) << lastFileError();
    files = filesInOut();
    EXPECT_EQ(files.size(), 9u);
    for (const auto &file : files)
        EXPECT_NE(fs::path(file.first).extension(), ".prj") << file.first;

    // A real event that is gone takes its .prj with it.
    model.frame.projection = kUtm33;
    ASSERT_EQ(writeConfiguration(dir.file("out/run").c_str(), model), 1) << lastFileError();
    freeGrid(model.realEvent, model.ncols);
    model.realEvent = nullptr;
    ASSERT_EQ(writeConfiguration(dir.file("out/run").c_str(), model), 1) << lastFileError();
    EXPECT_FALSE(fs::exists(stem() + "_RealEvent.prj"));
    EXPECT_TRUE(fs::exists(stem() + "_Thickness.prj"));
}

TEST_F(Projections, OnlyASmallTextFileIsTaken)
{
    const std::string atTheCap = std::string(kMaxProjectionBytes - 1, 'A') + "\n";
    struct Case {
        const char *name;
        const char *file; // beside g.stt; nullptr: none
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        {"missing", nullptr, "", false},
        {"empty", "g.prj", "", false},
        {"blank", "g.prj", " \r\n\t\n", false},
        {"binary", "g.prj", std::string("GEOGCS[\"x\"\0\1]", 14), false},
        {"over the cap", "g.prj", atTheCap + "A", false},
        {"at the cap", "g.prj", atTheCap, true},
        {"upper-case name", "g.PRJ", kUtm33, true},
        {"UTF-8 name", "g.prj", "GEOGCS[\"Réseau\",DATUM[\"x\"]]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        if (c.file)
            folder.write(c.file, c.text);
        model.frame.projection = "from the previous morphology";
        ASSERT_EQ(readMorphology(folder.write("g.stt", kMorphology).c_str(), model), 1) << lastFileError();
        EXPECT_EQ(model.frame.projection, c.taken ? c.text : "");
        EXPECT_EQ(lastFileError(), "");
    }

    // Neither a folder nor a pipe of that name holds the load up.
    TempDir folder;
    fs::create_directory(folder.file("g.prj"));
    ASSERT_EQ(mkfifo(folder.file("g.PRJ").c_str(), 0600), 0);
    model.frame.projection = "from the previous morphology";
    ASSERT_EQ(readMorphology(folder.write("g.stt", kMorphology).c_str(), model), 1) << lastFileError();
    EXPECT_EQ(model.frame.projection, "");

    // A morphology that fails to load leaves the coordinate system of the one that stays.
    model.frame.projection = kUtm33;
    folder.write("bad.prj", "GEOGCS[\"other\"]");
    EXPECT_EQ(readMorphology(folder.write("bad.stt", gridHeader("4", "3") + "1 2\n").c_str(), model), 0);
    EXPECT_EQ(model.frame.projection, kUtm33);
}

TEST_F(Projections, AProjectionThatCannotBeWrittenFailsTheSave)
{
    // Larger than any other file of the save, so that a file size limit stops
    // it alone (no real .prj is this long; the text is set directly).
    model.frame.projection = std::string(8000, 'A');
    int result = 0;
    {
        const FileSizeLimit limit(4000);
        ASSERT_TRUE(limit.ok());
        result = writeConfiguration(dir.file("out/run").c_str(), model);
    }

    EXPECT_EQ(result, 0);
    EXPECT_NE(lastFileError().find("out/run_000000000000_Morphology.prj"), std::string::npos)
        << lastFileError();
    EXPECT_TRUE(filesInOut().empty()) << "a file of the failed save was left behind";
}

} // namespace

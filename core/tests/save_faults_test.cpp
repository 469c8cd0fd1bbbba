// A save that fails part-way (disk full, a file too large, a rename refused)
// leaves the previous configuration exactly as it was and no temporary file;
// a configuration whose companions are missing or cut short loads or fails
// cleanly, never half-way.

#include "core/Configuration.h"

#include "core/Grid.h"
#include "core/SaveTransaction.h"
#include "core/tests/FileFixtures.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

namespace fs = std::filesystem;
using Contents = std::map<std::string, std::string>; // file name -> bytes

class SaveFaults : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        loadSample();
        fs::create_directory(dir.file("out"));
        setState(1.0);
    }

    void TearDown() override
    {
        if (mounted)
            umount2(dir.file("out").c_str(), MNT_DETACH);
    }

    // A lava state that differs with `scale`; large scales make longer files.
    void setState(double scale)
    {
        for (int c = 0; c < model.ncols; ++c) {
            for (int r = 0; r < model.nrows; ++r) {
                model.thickness[c][r] = scale * (c + 0.25 * r);
                model.temperature[c][r] = 1000 + c * 10 + r;
                model.solidified[c][r] = 0.5 * c;
            }
        }
    }

    // Every file in out/, with its bytes.
    Contents snapshot() const
    {
        Contents files;
        for (const auto &entry : fs::directory_iterator(dir.file("out")))
            files[entry.path().filename().string()] =
                entry.is_regular_file() ? readWholeFile(entry.path().string()) : "<not a file>";
        return files;
    }

    std::string base() const { return dir.file("out/run"); }
    std::string stem() const { return base() + "_000000000000"; }

    // The reason names the file the user asked for, never a temporary one.
    void expectReasonAbout(const std::string &companion) const
    {
        EXPECT_NE(lastFileError().find("run_000000000000" + companion), std::string::npos) << lastFileError();
        EXPECT_EQ(lastFileError().find(".qorvel-save"), std::string::npos) << lastFileError();
    }

    bool mounted = false;
};

size_t countTokens(const std::string &text)
{
    size_t count = 0;
    bool inToken = false;
    for (const char c : text) {
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        count += !space && !inToken;
        inToken = !space;
    }
    return count;
}

// The morphology, vents and rates of a loaded configuration are the saved
// ones but for the morphology's last value: cut short, "-9999" reads as
// "-999", a number too, which no reader can tell from a real altitude.
void expectSameExceptTheLastAltitude(const CAModel &loaded, const CAModel &saved, const std::string &where)
{
    ASSERT_EQ(loaded.ncols, saved.ncols) << where;
    ASSERT_EQ(loaded.nrows, saved.nrows) << where;
    for (int c = 0; c < saved.ncols; ++c)
        for (int r = 0; r < saved.nrows; ++r)
            if (!(c == saved.ncols - 1 && r == saved.nrows - 1)) {
                EXPECT_EQ(loaded.altitude[c][r], saved.altitude[c][r]) << where;
            }
    ASSERT_EQ(loaded.vents.size(), saved.vents.size()) << where;
    for (size_t k = 0; k < saved.vents.size(); ++k) {
        EXPECT_EQ(loaded.vents[k].id, saved.vents[k].id) << where;
        EXPECT_EQ(loaded.vents[k].col, saved.vents[k].col) << where;
        EXPECT_EQ(loaded.vents[k].row, saved.vents[k].row) << where;
        EXPECT_EQ(loaded.vents[k].rates, saved.vents[k].rates) << where;
    }
}

TEST_F(SaveFaults, SavingOverAConfigurationReplacesItWhole)
{
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    setState(2.0);
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    const Contents files = snapshot();
    EXPECT_EQ(files.size(), 8u); // no temporary or backup file is left behind
    EXPECT_NE(files.at("run_000000000000_Thickness.stt").find("\n0.00 2.00 4.00 6.00 \n"), std::string::npos);

    // The files get the ordinary permissions of a new file, not a private temporary's.
    const std::string probe = write("out/../probe", "x");
    const auto expected = fs::status(probe).permissions();
    for (const auto &file : files)
        EXPECT_EQ(fs::status(dir.file("out/" + file.first)).permissions(), expected) << file.first;
}

TEST_F(SaveFaults, ARealEventThatIsGoneLeavesNoStaleFile)
{
    ASSERT_EQ(readRealEvent(write("real.asc", kMorphology).c_str(), model), 1);
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    ASSERT_TRUE(fs::exists(stem() + "_RealEvent.stt"));

    freeGrid(model.realEvent, model.ncols);
    model.realEvent = nullptr;
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    EXPECT_FALSE(fs::exists(stem() + "_RealEvent.stt"));
    CAModel loaded;
    ASSERT_EQ(readConfiguration(base().c_str(), loaded), 1) << lastFileError();
    EXPECT_EQ(loaded.realEvent, nullptr);
}

// The real disk-full case: a small RAM file system that fills up half-way
// through the second save.
TEST_F(SaveFaults, DiskFullKeepsThePreviousFiles)
{
    if (mount("qorvel-test", dir.file("out").c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") !=
        0)
        GTEST_SKIP() << "cannot mount a small file system here (not root, or no mount rights)";
    mounted = true;
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    const Contents before = snapshot();

    // Leave room for three small files: the fourth of the next save finds the disk full.
    struct statvfs space {};
    ASSERT_EQ(statvfs(dir.file("out").c_str(), &space), 0);
    const long long room = 3LL * static_cast<long long>(space.f_bsize);
    const long long free = static_cast<long long>(space.f_bavail) * space.f_bsize;
    ASSERT_GT(free, room);
    write("out/filler", std::string(static_cast<size_t>(free - room), 'x'));
    Contents withFiller = before;
    withFiller["filler"] = readWholeFile(dir.file("out/filler"));

    setState(2.0);
    EXPECT_EQ(writeConfiguration(base().c_str(), model), 0);
    expectReasonAbout("_");
    EXPECT_NE(lastFileError().find("could not be written completely: No space left on device"),
              std::string::npos)
        << lastFileError();
    EXPECT_TRUE(snapshot() == withFiller) << "the previous configuration changed";

    // With room again the same save goes through.
    fs::remove(dir.file("out/filler"));
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    EXPECT_NE(readWholeFile(stem() + "_Thickness.stt"), before.at("run_000000000000_Thickness.stt"));
    EXPECT_EQ(snapshot().size(), 8u);
}

// A file size limit stops the write of one companion after the first four
// were written: available everywhere, also where nothing can be mounted.
TEST_F(SaveFaults, AFileThatCannotBeWrittenKeepsThePreviousFiles)
{
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    const Contents before = snapshot();

    setState(1e40); // thickness values of 40 digits: only the lava grids grow
    constexpr size_t kLimit = 600;
    for (const char *small : {".cfg", "_Morphology.stt", "_Vents.stt", "_EmissionRate.txt"})
        ASSERT_LT(before.at(std::string("run_000000000000") + small).size(), kLimit) << small;

    int result = 0;
    {
        const FileSizeLimit limit(kLimit);
        ASSERT_TRUE(limit.ok());
        result = writeConfiguration(base().c_str(), model);
    }

    EXPECT_EQ(result, 0);
    expectReasonAbout("_Thickness.stt: the file could not be written completely: File too large");
    EXPECT_TRUE(snapshot() == before) << "the previous configuration changed";
}

// A read-only file system is named as such, also when the save's folder is
// missing from it (where "No such file or directory" alone would mislead).
TEST_F(SaveFaults, AReadOnlyFileSystemSaysSo)
{
    if (mount("qorvel-test", dir.file("out").c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_RDONLY,
              "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (not root, or no mount rights)";
    mounted = true;
    EXPECT_EQ(writeConfiguration(base().c_str(), model), 0);
    EXPECT_EQ(lastFileError(), base() + ": cannot create a file in its folder: Read-only file system");
    EXPECT_EQ(writeConfiguration(dir.file("out/sub/run").c_str(), model), 0);
    EXPECT_EQ(lastFileError(), dir.file("out/sub/run") + ": cannot create a file in its folder: the folder " +
                                   dir.file("out/sub") + " does not exist, and " + dir.file("out") +
                                   " cannot take one: Read-only file system");
}

// A rename refused after others went through is undone: every file that was
// already replaced gets its previous bytes back.
TEST_F(SaveFaults, ARefusedRenameRestoresTheFilesAlreadyReplaced)
{
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    fs::remove(stem() + "_Temperature.stt");
    fs::create_directory(stem() + "_Temperature.stt");
    write("out/run_000000000000_Temperature.stt/keep", "in the way");
    const Contents before = snapshot();

    setState(2.0);
    EXPECT_EQ(writeConfiguration(base().c_str(), model), 0);
    expectReasonAbout("_Temperature.stt: cannot be replaced");
    EXPECT_TRUE(snapshot() == before) << "a replaced file was not restored";
    EXPECT_EQ(readWholeFile(stem() + "_Temperature.stt/keep"), "in the way");
}

TEST_F(SaveFaults, AFolderThatCannotTakeFilesFailsBeforeWriting)
{
    EXPECT_EQ(writeConfiguration(dir.file("missing/run").c_str(), model), 0);
    EXPECT_NE(lastFileError().find("missing/run: cannot create a file in its folder"), std::string::npos)
        << lastFileError();
}

// A save that makes its folder (the import of a new configuration) takes the
// folders it made away again when it does not commit, and only those.
TEST_F(SaveFaults, FoldersMadeForASaveGoUnlessItCommits)
{
    const std::string base = dir.file("out/made/deeper/run");
    {
        SaveTransaction save(base);
        ASSERT_TRUE(save.begin(SaveTransaction::Folder::Create)) << lastFileError();
        ASSERT_EQ(writeParameters(save.add("", ".cfg", 0).c_str(), model), 1) << lastFileError();
    }
    EXPECT_FALSE(fs::exists(dir.file("out/made")));
    EXPECT_TRUE(snapshot().empty()) << "out/ was there before";

    {
        SaveTransaction save(base);
        ASSERT_TRUE(save.begin(SaveTransaction::Folder::Create)) << lastFileError();
        ASSERT_EQ(writeParameters(save.add("", ".cfg", 0).c_str(), model), 1) << lastFileError();
        ASSERT_TRUE(save.commit()) << lastFileError();
        EXPECT_EQ(save.targets(), std::vector<std::string>{base + "_000000000000.cfg"});
    }
    EXPECT_TRUE(fs::is_regular_file(base + "_000000000000.cfg"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("out/made/deeper")), fs::directory_iterator()), 1)
        << "no temporary is left";
}

// Every companion cut at every length: the required ones fail with their own
// name in the reason, always when a value went missing, or load what they
// held but for a last value that lost digits; the optional ones never fail
// the load and never leave half a grid.
TEST_F(SaveFaults, TruncatedCompanionsLoadOrFailCleanly)
{
    ASSERT_EQ(readRealEvent(write("real.asc", kMorphology).c_str(), model), 1);
    model.currentStep = 7;
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    const std::string cfg = base() + "_000000000007.cfg";
    struct Companion {
        const char *suffix;
        bool required;
        double **CAModel::*grid; // the grid it fills, for the optional ones
    };
    const Companion companions[] = {
        {"_Morphology.stt", true, nullptr},
        {"_Vents.stt", true, nullptr},
        {"_EmissionRate.txt", true, nullptr},
        {"_RealEvent.stt", false, &CAModel::realEvent},
        {"_Thickness.stt", false, &CAModel::thickness},
        {"_Temperature.stt", false, &CAModel::temperature},
        {"_SolidifiedLavaThickness.stt", false, &CAModel::solidified},
    };
    for (const Companion &companion : companions) {
        const std::string path = base() + "_000000000007" + companion.suffix;
        const std::string whole = readWholeFile(path);
        for (size_t length = 0; length < whole.size(); ++length) {
            dir.write("out/run_000000000007" + std::string(companion.suffix), whole.substr(0, length));
            CAModel loaded;
            const int result = readConfiguration(cfg.c_str(), loaded);
            const std::string where = std::string(companion.suffix) + " cut to " + std::to_string(length);
            if (companion.required) {
                if (result == 0) {
                    EXPECT_NE(lastFileError().find(companion.suffix), std::string::npos)
                        << where << ": " << lastFileError();
                    continue;
                }
                EXPECT_EQ(countTokens(whole.substr(0, length)), countTokens(whole))
                    << where << ": loaded with a value missing";
                expectSameExceptTheLastAltitude(loaded, model, where);
                continue;
            }
            ASSERT_EQ(result, 1) << where << ": " << lastFileError();
            double **grid = loaded.*companion.grid;
            double **original = model.*companion.grid;
            if (!grid)
                continue; // a real event that did not load is dropped
            // Either the saved grid or, when the file was rejected, zeros:
            // only the last value may lose trailing digits and still load.
            const bool zero = grid[0][0] == 0 && grid[1][0] == 0;
            for (int c = 0; c < model.ncols; ++c) {
                for (int r = 0; r < model.nrows; ++r) {
                    if (!(c == model.ncols - 1 && r == model.nrows - 1)) {
                        EXPECT_EQ(grid[c][r], zero ? 0.0 : original[c][r]) << where;
                    }
                }
            }
        }
        dir.write("out/run_000000000007" + std::string(companion.suffix), whole);
    }
    CAModel loaded;
    EXPECT_EQ(readConfiguration(cfg.c_str(), loaded), 1) << lastFileError();
}

// A value after the last one of a grid (an extra row, a value split in two)
// is never read as the next cell's: a required grid fails the load naming its
// file and the value, an optional one is dropped.
TEST_F(SaveFaults, AGridWithAnExtraValueIsNotLoaded)
{
    ASSERT_EQ(readRealEvent(write("real.asc", kMorphology).c_str(), model), 1);
    ASSERT_EQ(writeConfiguration(base().c_str(), model), 1) << lastFileError();
    const std::string cfg = stem() + ".cfg";
    const struct {
        const char *suffix;
        double **CAModel::*grid; // null for the required grids
    } grids[] = {
        {"_Morphology.stt", nullptr},
        {"_Vents.stt", nullptr},
        {"_RealEvent.stt", &CAModel::realEvent},
        {"_Thickness.stt", &CAModel::thickness},
        {"_Temperature.stt", &CAModel::temperature},
        {"_SolidifiedLavaThickness.stt", &CAModel::solidified},
    };
    for (const auto &grid : grids) {
        SCOPED_TRACE(grid.suffix);
        const std::string path = stem() + grid.suffix;
        const std::string whole = readWholeFile(path);
        dir.write("out/run_000000000000" + std::string(grid.suffix), whole + "7\n");
        CAModel loaded;
        const int result = readConfiguration(cfg.c_str(), loaded);
        if (!grid.grid) {
            EXPECT_EQ(result, 0);
            EXPECT_NE(lastFileError().find(path + ": line "), std::string::npos) << lastFileError();
            EXPECT_NE(lastFileError().find("expected 12 values (4 x 3), found more: \"7\""),
                      std::string::npos)
                << lastFileError();
        } else if (grid.grid == &CAModel::realEvent) {
            EXPECT_EQ(result, 1) << lastFileError();
            EXPECT_EQ(loaded.realEvent, nullptr);
        } else {
            ASSERT_EQ(result, 1) << lastFileError();
            double **kept = loaded.*grid.grid;
            ASSERT_NE(kept, nullptr);
            for (int c = 0; c < loaded.ncols; ++c)
                for (int r = 0; r < loaded.nrows; ++r)
                    EXPECT_EQ(kept[c][r], 0.0) << c << "," << r;
        }
        dir.write("out/run_000000000000" + std::string(grid.suffix), whole);
    }
}

} // namespace

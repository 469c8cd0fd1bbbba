// What a study leaves in its folder, read back: the maps with GDAL, the
// members table under a decimal-comma locale, the summary as JSON.

#include "hazard/HazardOutputs.h"

#include "core/NumberText.h"
#include "core/tests/TestSupport.h"
#include "ensemble/ResultsTable.h"
#include "gis/CsvTable.h"
#include "gis/GdalSupport.h"

#include <gdal_priv.h>
#include <nlohmann/json.hpp>
#include <ogr_spatialref.h>

#include <clocale>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ensemble::MemberResult;
using ensemble::MemberStatus;
// The value the grids hold where a cell has none; smallGrids puts it in the last cell of every
// map, and also in cell 4 of the thickness and arrival maps, where no member reached.
constexpr float kNo = hazard::HazardGrids::kNoValue;

// Lists only the bare names directly inside the folder, without recursing. A set makes the
// comparison ignore directory order, and it shows any leftover file, such as a temporary one, as
// an extra name.
std::set<std::string> filesIn(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// 3 x 2 cells, row-major from the north; the last cell without data.
hazard::HazardGrids smallGrids()
{
    // Six values per map fill the 3 x 2 grid. The two exceedance maps line up with the thresholds
    // {0.5, 1} passed to the writer below, in that order.
    hazard::HazardGrids grids;
    grids.ncols = 3;
    grids.nrows = 2;
    grids.probability = {1, 0.5f, 0.125f, 0.75f, 0, kNo};
    grids.probabilityStderr = {0, 0.25f, 0.0625f, 0.125f, 0, kNo};
    grids.meanThickness = {1.2125f, 0.675f, 1, 0.7f, kNo, kNo};
    grids.exceedance = {{0.75f, 0.125f, 0.125f, 0.75f, 0, kNo}, {0.375f, 0.125f, 0, 0, 0, kNo}};
    grids.arrivalMedian = {10, 50, 7, 30, kNo, kNo};
    grids.membersCombined = 4;
    return grids;
}

TEST(HazardGeoTiffs, MapsReadBackPlacedReferencedAndWhole)
{
    gis::registerGdal();
    TempDir dir;
    // The header's y is the lower edge of the grid, so the top edge the GeoTIFFs must carry is
    // 4150000 + 2 rows * 30 m = 4150060. The -9999 is the nodata value each band must report.
    const AsciiGridHeader header{3, 2, 480000, 4150000, 30, -9999};
    const hazard::HazardGrids grids = smallGrids();
    std::string error;
    ASSERT_TRUE(hazard::writeHazardGeoTiffs(dir.file("maps"), header, kUtm33Prj, {0.5, 1}, grids, error))
        << error;
    // There is one file per map. Each threshold is printed in its shortest form, so 0.5 gives
    // exceedance_0.5m.tif and 1 gives exceedance_1m.tif.
    EXPECT_EQ(filesIn(dir.file("maps")),
              (std::set<std::string>{"probability.tif", "probability_stderr.tif", "mean_thickness.tif",
                                     "exceedance_0.5m.tif", "exceedance_1m.tif", "arrival_time_p50.tif"}));

    OGRSpatialReference utm;
    ASSERT_EQ(utm.importFromWkt(kUtm33Prj.c_str()), OGRERR_NONE);
    // GDAL's order is origin x, pixel width, row rotation, origin y, column rotation, pixel
    // height. The origin is the north-west corner, and the height is negative because rows run
    // southward.
    const double expectedTransform[6] = {480000, 30, 0, 4150000 + 2 * 30, 0, -30};
    const std::pair<const char *, const std::vector<float> *> files[] = {
        {"probability.tif", &grids.probability},      {"probability_stderr.tif", &grids.probabilityStderr},
        {"mean_thickness.tif", &grids.meanThickness}, {"exceedance_0.5m.tif", &grids.exceedance[0]},
        {"exceedance_1m.tif", &grids.exceedance[1]},  {"arrival_time_p50.tif", &grids.arrivalMedian},
    };
    for (const auto &[name, values] : files) {
        SCOPED_TRACE(name);
        // DatasetPtr owns the opened dataset, so each file is closed at the end of its loop pass,
        // before the next one is opened.
        gis::DatasetPtr tif(GDALDataset::Open(dir.file(std::string("maps/") + name).c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(tif);
        ASSERT_EQ(tif->GetRasterXSize(), 3);
        ASSERT_EQ(tif->GetRasterYSize(), 2);
        GDALRasterBand *band = tif->GetRasterBand(1);
        EXPECT_EQ(band->GetRasterDataType(), GDT_Float32);
        int hasNoData = 0;
        EXPECT_EQ(band->GetNoDataValue(&hasNoData), -9999);
        EXPECT_TRUE(hasNoData);
        double transform[6] = {};
        ASSERT_EQ(tif->GetGeoTransform(transform), CE_None);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(transform[i], expectedTransform[i]) << i;
        ASSERT_NE(tif->GetSpatialRef(), nullptr);
        EXPECT_TRUE(tif->GetSpatialRef()->IsSame(&utm));
        std::vector<float> read(6);
        // Reads the whole band top row first, the same row-major-from-north order as the grids.
        // Float32 in and out, so the exact comparison below holds value for value.
        ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, 3, 2, read.data(), 3, 2, GDT_Float32, 0, 0), CE_None);
        EXPECT_EQ(read, *values);
    }

    // Maps of another grid are refused before anything is written.
    hazard::HazardGrids other = smallGrids();
    // Dropping one exceedance map leaves a single map for two thresholds. The call must fail and
    // name the folder, and the folder must not even be created.
    other.exceedance.pop_back();
    EXPECT_FALSE(hazard::writeHazardGeoTiffs(dir.file("other"), header, "", {0.5, 1}, other, error));
    EXPECT_NE(error.find(dir.file("other")), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir.file("other")));

    // Thresholds that would share a file name.
    hazard::HazardGrids close = smallGrids();
    // Printed in their shortest form, 0.5 and 0.5000001 both give exceedance_0.5m.tif. The error
    // names that clashing file.
    EXPECT_FALSE(hazard::writeHazardGeoTiffs(dir.file("close"), header, "", {0.5, 0.5000001}, close, error));
    EXPECT_NE(error.find("exceedance_0.5m.tif"), std::string::npos) << error;
}

// Restores the C locale a test changed.
class LocaleGuard {
public:
    // Querying with nullptr leaves the locale unchanged. The returned pointer can be overwritten
    // by a later setlocale call, so it is copied into a string at once.
    LocaleGuard() : saved(std::setlocale(LC_ALL, nullptr)) {}
    // Runs on every way out of the test, including GTEST_SKIP and a failed ASSERT, so later tests
    // start from the saved locale.
    ~LocaleGuard() { std::setlocale(LC_ALL, saved.c_str()); }

private:
    std::string saved;
};

TEST(MembersCsv, NumbersReadBackExactlyUnderADecimalCommaLocale)
{
    TempDir dir;
    std::map<int64_t, MemberResult> results;
    auto add = [&](int64_t id, std::vector<double> values, double wall, MemberStatus status,
                   std::string message) {
        MemberResult &result = results[id];
        result.id = id;
        result.values = std::move(values);
        result.wallSeconds = wall;
        result.status = status;
        result.message = std::move(message);
    };
    // Members are added out of id order; std::map iterates by key, so the file lists ids 0, 1, 2.
    // The message has a comma and quotes, so it must be written quoted, with each inner quote
    // doubled.
    add(2, {}, 3, MemberStatus::Failed, "effusion rate drawn as -1, \"below 0\"");
    // 0.1 + 0.2 is not the double nearest 0.3. Only 17 significant digits, 0.30000000000000004,
    // read back as the same double.
    add(0, {12, 0.1 + 0.2}, 1.5, MemberStatus::Ok, "");
    add(1, {1e20, 2.5e-7}, 0.25, MemberStatus::Capped, "");

    LocaleGuard guard;
    // Under this locale, C formatting would write 1,5 for 1.5. The expected text holds only
    // decimal points, so it proves the writer ignores the locale.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    std::string error;
    const std::string path = dir.file("members.csv");
    ASSERT_TRUE(ensemble::writeResultsCsv(path, {"effusion_rate", "Pcool"}, results, error)) << error;
    // The header is id, the parameter names, wall_time_s, status and message. The failed member
    // has no values, so both of its parameter columns are empty.
    EXPECT_EQ(readWholeFile(path), "id,effusion_rate,Pcool,wall_time_s,status,message\n"
                                   "0,12,0.30000000000000004,1.5,ok,\n"
                                   "1,1e+20,2.5e-07,0.25,capped,\n"
                                   "2,,,3,failed,\"effusion rate drawn as -1, \"\"below 0\"\"\"\n");
    // Parsing each printed number must give back the exact double that was written.
    const char *const numbers[] = {"0.30000000000000004", "1e+20", "2.5e-07"};
    const double values[] = {0.1 + 0.2, 1e20, 2.5e-7};
    for (size_t i = 0; i < 3; ++i) {
        double read = 0;
        EXPECT_TRUE(parseDecimal(numbers[i], read) && read == values[i]) << numbers[i];
    }

    // Written again, the file is replaced whole and nothing else is left.
    results.erase(2);
    // Member 2 is gone, so no "failed" may remain. The folder listing shows that rewriting left no
    // second or temporary file beside members.csv.
    ASSERT_TRUE(ensemble::writeResultsCsv(path, {"effusion_rate", "Pcool"}, results, error)) << error;
    EXPECT_EQ(readWholeFile(path).find("failed"), std::string::npos);
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"members.csv"});

    // The parent folder does not exist. The error must start with the full path and a colon, and
    // stay on one line.
    EXPECT_FALSE(ensemble::writeResultsCsv(dir.file("missing/members.csv"), {}, results, error));
    EXPECT_EQ(error.rfind(dir.file("missing/members.csv") + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(SummaryJson, KeysAndValuesReadBack)
{
    TempDir dir;
    hazard::HazardSummary summary;
    summary.spec = "study.json";
    summary.configuration = "runs/etna.cfg";
    summary.complete = true;
    summary.members = 400;
    summary.finished = 398;
    summary.failed = 2;
    summary.capped = 5;
    summary.vents = 40;
    summary.processes = 2;
    summary.threads = 8;
    summary.wallSeconds = 1234.5;
    summary.membersPerHour = 1160.7;
    // This is the largest uint64_t, beyond what a double or int64 holds exactly. Reading it back
    // as uint64_t checks that it was written as an unsigned integer.
    summary.seed = 18446744073709551615ull;
    summary.files = {"probability.tif", "members.csv"};
    summary.warnings = {"2 of 398 members failed"};
    summary.maxStderr = 0.125;
    summary.membersForStderr002 = 782;
    summary.splitHalfMaxDifference = 0.25;
    summary.splitHalfMeanDifference = 0.0625;
    LocaleGuard guard;
    // The return value is not checked, so where the locale is missing the test still runs in the
    // current one. Where it exists, a comma in 1234.5 would make the JSON unparsable.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    std::string error;
    ASSERT_TRUE(hazard::writeSummaryJson(dir.file("summary.json"), summary, error)) << error;
    const nlohmann::json json = nlohmann::json::parse(readWholeFile(dir.file("summary.json")));
    EXPECT_EQ(json.at("spec"), "study.json");
    EXPECT_EQ(json.at("configuration"), "runs/etna.cfg");
    EXPECT_EQ(json.at("complete"), true);
    EXPECT_EQ(json.at("members"), 400);
    EXPECT_EQ(json.at("finished"), 398);
    EXPECT_EQ(json.at("failed"), 2);
    EXPECT_EQ(json.at("capped"), 5);
    EXPECT_EQ(json.at("vents"), 40);
    EXPECT_EQ(json.at("processes"), 2);
    EXPECT_EQ(json.at("threads"), 8);
    EXPECT_EQ(json.at("wall_time_s"), 1234.5);
    // An exact comparison, so the writer must print enough digits for 1160.7 to read back as the
    // same double.
    EXPECT_EQ(json.at("members_per_hour"), 1160.7);
    EXPECT_EQ(json.at("seed").get<uint64_t>(), summary.seed);
    EXPECT_EQ(json.at("files"), nlohmann::json({"probability.tif", "members.csv"}));
    EXPECT_EQ(json.at("warnings"), nlohmann::json({"2 of 398 members failed"}));
    EXPECT_EQ(json.at("max_stderr"), 0.125);
    EXPECT_EQ(json.at("members_for_stderr_0.02"), 782);
    EXPECT_EQ(json.at("split_half"),
              nlohmann::json({{"max_abs_difference", 0.25}, {"mean_abs_difference", 0.0625}}));
    // The 18 keys are the 17 checked above plus split_half, so no other top-level key may appear.
    EXPECT_EQ(json.size(), 18u);
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"summary.json"});
}

} // namespace

#pragma once

// Shared helpers of the automaton's tests: one tolerance for floating-point
// comparisons, temporary folders and small files.

#include <string>

#include <gtest/gtest.h>

// Relative tolerance used wherever results should agree to rounding.
constexpr double kRelativeTolerance = 1e-12;

// |a - b| <= kRelativeTolerance * max(1, |a|, |b|).
::testing::AssertionResult nearlyEqual(double a, double b, double tolerance = kRelativeTolerance);

// A fresh empty directory removed (with its contents) when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // path()/name
    std::string file(const std::string &name) const;
    // Writes text to path()/name and returns the full path.
    std::string write(const std::string &name, const std::string &text) const;

private:
    std::string path_;
};

std::string readWholeFile(const std::string &path);

// While alive, no file of this process grows beyond `bytes`: a write past the
// limit fails as on a full disk, instead of raising SIGXFSZ. ok() is false
// when the limit could not be set.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool saved_ = false;
    unsigned long long previousSoft_ = 0;
    unsigned long long previousHard_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

// WGS 84 / UTM zone 33N (EPSG:32633) as an ESRI .prj holds it.
inline const std::string kUtm33Prj =
    "PROJCS[\"WGS_1984_UTM_Zone_33N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
    "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
    "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
    "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
    "PARAMETER[\"Central_Meridian\",15.0],PARAMETER[\"Scale_Factor\",0.9996],"
    "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
// The project's source folder (for data/ and testdata files).
std::string sourcePath(const std::string &relative);

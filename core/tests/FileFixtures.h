/*
 * Gives the file tests matching sample inputs. The morphology and vents map share one 4 x 3 header
 * and no-data cell, and the emission file names the vent IDs that the map holds. FilesTest empties
 * the shared headers, the loaded-file list and the last file error before each test. loadSample
 * then feeds the samples through the parameter, morphology, vents and emission readers in that
 * order. It stops at the first reader that fails and prints its error.
 */
#pragma once

// Small inline files and a fixture that resets the process-wide headers, so
// the file tests can build a loaded model through the real readers.

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/FileError.h"
#include "core/ParametersFile.h"
#include "core/VentsFile.h"
#include "core/tests/TestSupport.h"

#include <string>

// Header keys with the given values (as text, so no locale is involved).
inline std::string gridHeader(const std::string &ncols, const std::string &nrows,
                              const std::string &xll = "100", const std::string &yll = "200",
                              const std::string &cellsize = "10", const std::string &nodata = "-9999")
{
    // Each key ends with a newline, so grid rows can be appended directly, as the samples below
    // do.
    return "ncols " + ncols + "\nnrows " + nrows + "\nxllcorner " + xll + "\nyllcorner " + yll +
           "\ncellsize " + cellsize + "\nNODATA_value " + nodata + "\n";
}

// 4 x 3, cellsize 10, origin (100, 200); the last cell is no-data.
inline const std::string kMorphology = gridHeader("4", "3") + "10 11 12 13\n"
                                                              "20 21 22 23\n"
                                                              "30 31 32 -9999\n";

// Vent 1 at column 1 row 1, vent 2 at column 3 row 0.
inline const std::string kVentsMap = gridHeader("4", "3") + "0 0 0 2\n"
                                                            "0 1 0 0\n"
                                                            "0 0 0 -9999\n";

// Time 3600, vent 1 with two rates (5.5 and 6) and vent 2 with one (7). An extra blank line comes
// before [END], and no newline follows it.
inline const std::string kEmission = "[TIME]\n3600\n\n"
                                     "[VENT_ID]\n1\n\n[EMISSION_RATE]\n5.5\n6\n\n"
                                     "[VENT_ID]\n2\n\n[EMISSION_RATE]\n7\n\n"
                                     "\n[END]";

// Keys and values are separated by one or more tabs. The algorithm is PROP.
inline const std::string kParameters = "maximum_steps_(0_for_loop)\t0\n"
                                       "stopping_threshold_(height)\t0.1\n"
                                       "refreshing_step\t\t\t10\n"
                                       "thickness_visual_threshold\t0.01\n"
                                       "Pclock\t\t\t\t30\n"
                                       "PTsol\t\t\t\t1143\n"
                                       "PTvent\t\t\t\t1360\n"
                                       "Pr(Tsol)\t\t\t0.05\n"
                                       "Pr(Tvent)\t\t\t0.9\n"
                                       "Phc(Tsol)\t\t\t12\n"
                                       "Phc(Tvent)\t\t\t0.5\n"
                                       "Pcool\t\t\t\t9\n"
                                       "Prho\t\t\t\t2600\n"
                                       "Pepsilon\t\t\t0.9\n"
                                       "Psigma\t\t\t\t5.68e-08\n"
                                       "Pcv\t\t\t\t1150\n"
                                       "algorithm\t\t\tPROP\n";

// The same parameters under the BINGHAM rule, with its own pairs.
inline const std::string kBinghamPairs = "Pmu(Tsol)\t\t\t1000000\n"
                                         "Pmu(Tvent)\t\t\t1000\n"
                                         "Ptau(Tsol)\t\t\t50000\n"
                                         "Ptau(Tvent)\t\t\t500\n"
                                         "Pfrad\t\t\t\t0.1\n"
                                         "substep_factor\t\t\t0.5\n";
inline std::string binghamParameters()
{
    std::string text = kParameters;
    // 4 is the length of PROP, which appears only on the algorithm line.
    text.replace(text.find("PROP"), 4, "BINGHAM");
    return text + kBinghamPairs;
}

class FilesTest : public ::testing::Test {
protected:
    // gtest calls this before every test. Clearing the process-wide state keeps one test's loads
    // from reaching the next.
    void SetUp() override
    {
        morphologyHeader = AsciiGridHeader();
        morphologyProjection.clear();
        lastGridHeader = AsciiGridHeader();
        loadedFiles.clear();
        clearFileError();
    }

    std::string write(const std::string &name, const std::string &text) const
    {
        return dir.write(name, text);
    }

    // Parameters, morphology, vents and emission rates of the samples above.
    void loadSample()
    {
        // ASSERT_EQ only returns from loadSample on failure, so the calling test has to check
        // HasFatalFailure to stop.
        ASSERT_EQ(readParameters(write("p.cfg", kParameters).c_str(), model), 1) << lastFileError();
        ASSERT_EQ(readMorphology(write("m.asc", kMorphology).c_str(), model), 1) << lastFileError();
        ASSERT_EQ(readVents(write("v.stt", kVentsMap).c_str(), model), 1) << lastFileError();
        ASSERT_EQ(readEmissionRate(write("e.txt", kEmission).c_str(), model), 1) << lastFileError();
    }

    // gtest builds a new fixture for each test, so each test gets its own empty directory and a
    // fresh model.
    TempDir dir;
    CAModel model;
};

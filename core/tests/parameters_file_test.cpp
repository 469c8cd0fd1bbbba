/*
 * Checks how parameter files are read and written, using the FilesTest fixture's model, temporary
 * folder, loadedFiles and lastFileError. readParameters takes key–value pairs in a fixed order and
 * changes the model only when the whole file is accepted; only then does it record the path under
 * "Parameters File". A rejected file leaves the model and loadedFiles as they were and explains
 * itself in lastFileError. writeParameters must produce the snprintf layout in the C locale and
 * add the BINGHAM pairs only for that algorithm. The remaining tests cover parametersMap, the
 * range and use checks, and setting physical parameters by their file key.
 */
#include "core/ParametersFile.h"

#include "core/tests/FileFixtures.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using ParametersFile = FilesTest;

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    // Only the first occurrence is replaced, and the text is returned unchanged if the pattern is
    // absent.
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(ParametersFile, ReadsTheSeventeenPairs)
{
    // Layout is free and whatever follows the algorithm is ignored.
    std::string text = replaced(kParameters, "\t0.1\n", "  \n\n 0.1 ");
    // Anything after the algorithm value is ignored.
    text += "trailing words 1 2 3\n";
    const std::string path = write("p.cfg", text);
    ASSERT_EQ(readParameters(path.c_str(), model), 1) << lastFileError();
    EXPECT_EQ(model.maximumSteps, 0);
    EXPECT_EQ(model.stoppingThreshold, 0.1);
    EXPECT_EQ(model.refreshingStep, 10);
    EXPECT_EQ(model.thicknessVisualThreshold, 0.01);
    EXPECT_EQ(model.Pclock, 30);
    EXPECT_EQ(model.PTsol, 1143);
    EXPECT_EQ(model.PTvent, 1360);
    EXPECT_EQ(model.PrTsol, 0.05);
    EXPECT_EQ(model.PrTvent, 0.9);
    EXPECT_EQ(model.PhcTsol, 12);
    EXPECT_EQ(model.PhcTvent, 0.5);
    EXPECT_EQ(model.Pcool, 9);
    EXPECT_EQ(model.Prho, 2600);
    EXPECT_EQ(model.Pepsilon, 0.9);
    EXPECT_EQ(model.Psigma, 5.68e-08);
    EXPECT_EQ(model.Pcv, 1150);
    EXPECT_EQ(model.algorithm, kAlgorithmProp);
    EXPECT_EQ(loadedFiles["Parameters File"], path);
    // Nothing but the parameters changes.
    EXPECT_EQ(model.altitude, nullptr);
    EXPECT_EQ(model.currentStep, 0);
    EXPECT_EQ(model.rLogSlope, 0);

    // The sample's Pclock value 30 becomes "abc", which is still accepted.
    ASSERT_EQ(readParameters(write("q.cfg", replaced(kParameters, "\t30\n", "\tabc\n")).c_str(), model), 1);
    EXPECT_EQ(model.Pclock, 0); // not a number reads as 0, like atof
    // Algorithm names are read as written, so "MIN" selects kAlgorithmMin.
    ASSERT_EQ(readParameters(write("r.cfg", replaced(kParameters, "PROP", "MIN")).c_str(), model), 1);
    EXPECT_EQ(model.algorithm, kAlgorithmMin);
}

TEST_F(ParametersFile, RejectedFilesLeaveTheModelAsItWas)
{
    struct Case {
        const char *name;
        std::string text;
        const char *reason; // part of the error text
    };
    // Cuts the sample just before the algorithm key, so the file ends after the last number.
    const std::string withoutAlgorithm = kParameters.substr(0, kParameters.find("algorithm"));
    const Case cases[] = {
        {"pairs swapped",
         replaced(kParameters, "PTsol\t\t\t\t1143\nPTvent\t\t\t\t1360\n",
                  "PTvent\t\t\t\t1360\nPTsol\t\t\t\t1143\n"),
         "expected key \"PTsol\", found \"PTvent\""},
        {"no algorithm pair", withoutAlgorithm, "expected key \"algorithm\", found the end of the file"},
        {"lower-case min", replaced(kParameters, "PROP", "min"), "found \"min\""},
        {"no algorithm value", replaced(kParameters, "PROP", ""), "found the end of the file"},
        {"upper-case key", replaced(kParameters, "Pcool", "PCOOL"), "line 12"},
        {"Pclock nan", replaced(kParameters, "\t30\n", "\tnan\n"), "expected a finite number for \"Pclock\""},
        {"Prho inf", replaced(kParameters, "2600", "-inf"), "\"Prho\""},
        {"Pcv 1e999", replaced(kParameters, "1150", "1e999"), "\"Pcv\""},
        {"steps over int32", replaced(kParameters, "\t0\n", "\t3000000000\n"), "32-bit"},
        {"over-long token", replaced(kParameters, "2600", std::string(5000, '2')), "longer than 4096"},
        {"empty file", "", "found the end of the file"},
    };
    for (const Case &c : cases) {
        // These sentinels come before each read, so any field set before the failure point would
        // show.
        model.Pclock = -1;
        model.PTsol = -2;
        model.maximumSteps = -3;
        model.algorithm = kAlgorithmMin;
        EXPECT_EQ(readParameters(write("bad.cfg", c.text).c_str(), model), 0) << c.name;
        EXPECT_NE(lastFileError().find(c.reason), std::string::npos) << c.name << ": " << lastFileError();
        EXPECT_EQ(model.Pclock, -1) << c.name;
        EXPECT_EQ(model.PTsol, -2) << c.name;
        EXPECT_EQ(model.maximumSteps, -3) << c.name;
        EXPECT_EQ(model.algorithm, kAlgorithmMin) << c.name;
        EXPECT_EQ(loadedFiles.count("Parameters File"), 0u) << c.name;
    }
}

// The file must be byte for byte what the C formats print in the C locale.
TEST_F(ParametersFile, WritesTheCLayoutAndReadsBack)
{
    // Chosen so that "%f" loses digits: 0.1234567 becomes 0.123457, 1e-7 becomes 0.000000, and
    // 1143.0000006 becomes 1143.000001. Psigma is written with "%e".
    model.maximumSteps = 5000;
    model.stoppingThreshold = 0.1234567;
    model.refreshingStep = -2;
    model.thicknessVisualThreshold = 1e-7;
    model.Pclock = 30;
    model.PTsol = 1143.0000006;
    model.PTvent = 1360;
    model.PrTsol = 0.05;
    model.PrTvent = 0.9;
    model.PhcTsol = 12;
    model.PhcTvent = 0.5;
    model.Pcool = 9;
    model.Prho = 2600;
    model.Pepsilon = 0.9;
    model.Psigma = 5.670374419e-08;
    model.Pcv = 1150;
    model.algorithm = kAlgorithmProp;
    const std::string path = dir.file("w.cfg");
    ASSERT_EQ(writeParameters(path.c_str(), model), 1);

    char expected[2048];
    // The expected file is built with the C formats in the C locale that the tests run in, so it
    // matches the writer's output byte for byte.
    std::snprintf(expected, sizeof expected,
                  "maximum_steps_(0_for_loop)\t%d\nstopping_threshold_(height)\t%f\n"
                  "refreshing_step\t\t\t%d\nthickness_visual_threshold\t%f\nPclock\t\t\t\t%f\n"
                  "PTsol\t\t\t\t%f\nPTvent\t\t\t\t%f\nPr(Tsol)\t\t\t%f\nPr(Tvent)\t\t\t%f\n"
                  "Phc(Tsol)\t\t\t%f\nPhc(Tvent)\t\t\t%f\nPcool\t\t\t\t%f\nPrho\t\t\t\t%f\n"
                  "Pepsilon\t\t\t%f\nPsigma\t\t\t\t%e\nPcv\t\t\t\t%f\nalgorithm\t\t\tPROP\n",
                  model.maximumSteps, model.stoppingThreshold, model.refreshingStep,
                  model.thicknessVisualThreshold, model.Pclock, model.PTsol, model.PTvent, model.PrTsol,
                  model.PrTvent, model.PhcTsol, model.PhcTvent, model.Pcool, model.Prho, model.Pepsilon,
                  model.Psigma, model.Pcv);
    EXPECT_EQ(readWholeFile(path), expected);

    CAModel back;
    ASSERT_EQ(readParameters(path.c_str(), back), 1) << lastFileError();
    EXPECT_EQ(back.maximumSteps, 5000);
    EXPECT_EQ(back.refreshingStep, -2);
    EXPECT_EQ(back.stoppingThreshold, 0.123457); // six decimals
    // "%f" prints 1e-7 as 0.000000, so it reads back as 0.
    EXPECT_EQ(back.thicknessVisualThreshold, 0);
    EXPECT_EQ(back.PTsol, 1143.000001);
    EXPECT_EQ(back.Psigma, 5.670374e-08); // "%e" keeps the significant digits
    EXPECT_EQ(back.algorithm, kAlgorithmProp);

    // The algorithm is written by name, so MIN must appear in its place.
    model.algorithm = kAlgorithmMin;
    ASSERT_EQ(writeParameters(path.c_str(), model), 1);
    EXPECT_NE(readWholeFile(path).find("algorithm\t\t\tMIN\n"), std::string::npos);
}

TEST_F(ParametersFile, FailedWritesReturnZero)
{
    EXPECT_EQ(writeParameters("/dev/full", model), 0); // fails only when flushed
    EXPECT_NE(lastFileError().find("/dev/full"), std::string::npos);
    // The folder does not exist, so the file cannot be created.
    EXPECT_EQ(writeParameters(dir.file("none/p.cfg").c_str(), model), 0);
}

TEST_F(ParametersFile, MapHoldsThePhysicalParametersInByteOrder)
{
    ASSERT_EQ(readParameters(write("p.cfg", kParameters).c_str(), model), 1);
    // std::map orders its keys by byte value, so upper-case 'T' (PTsol, PTvent) sorts before
    // lower-case 'c' (Pclock). Only the twelve physical parameters of PROP appear, with no steps,
    // thresholds or algorithm.
    const std::map<std::string, double> parameters = parametersMap(model);
    std::vector<std::string> keys;
    for (const auto &entry : parameters)
        keys.push_back(entry.first);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"PTsol", "PTvent", "Pclock", "Pcool", "Pcv", "Pepsilon", "Phc(Tsol)",
                                        "Phc(Tvent)", "Pr(Tsol)", "Pr(Tvent)", "Prho", "Psigma"}));
    EXPECT_EQ(parameters.at("Pr(Tsol)"), 0.05);
    EXPECT_EQ(parameters.at("Psigma"), 5.68e-08);
}

// The limits at their edges, for each kind, and the keys that have none.
TEST_F(ParametersFile, RangeChecksFollowThePhysicalLimits)
{
    struct Case {
        const char *key;
        double value;
        const char *problem;
    };
    // Positive limits are strict and need a finite value, so 0, HUGE_VAL and NaN fail. The (0, 1]
    // limits reject 0, NaN and anything above 1 but accept 1. Keys are compared with their case,
    // and an empty key still produces the message.
    const Case cases[] = {
        {"Pclock", 1e-300, ""},
        {"Pclock", 1e300, ""},
        {"Pclock", 0, "Pclock must be positive"},
        {"Psigma", -5.68e-08, "Psigma must be positive"},
        {"PTvent", HUGE_VAL, "PTvent must be positive"},
        {"Prho", NAN, "Prho must be positive"},
        {"Pr(Tvent)", 1, ""},
        {"Pepsilon", 1e-9, ""},
        {"Pr(Tsol)", 0, "Pr(Tsol) must lie in (0, 1]"},
        {"Pepsilon", 1.0000001, "Pepsilon must lie in (0, 1]"},
        {"Pr(Tvent)", NAN, "Pr(Tvent) must lie in (0, 1]"},
        {"refreshing_step", 10, "refreshing_step is not a physical parameter"},
        {"algorithm", 1, "algorithm is not a physical parameter"},
        {"pclock", 30, "pclock is not a physical parameter"},
        {"", 1, " is not a physical parameter"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parameterRangeProblem(c.key, c.value), c.problem) << c.key << " = " << c.value;
}

TEST_F(ParametersFile, PhysicalParametersAreSetByTheirFileKey)
{
    const std::vector<std::string> &keys = physicalParameterKeys();
    EXPECT_EQ(keys, (std::vector<std::string>{"Pclock", "PTsol", "PTvent", "Pr(Tsol)", "Pr(Tvent)",
                                              "Phc(Tsol)", "Phc(Tvent)", "Pcool", "Prho", "Pepsilon",
                                              "Psigma", "Pcv", "Pmu(Tsol)", "Pmu(Tvent)", "Ptau(Tsol)",
                                              "Ptau(Tvent)", "Pfrad", "substep_factor"}));
    // Each key reaches its own field: the maps of the two kinds of rule
    // read back every value apart, each the keys its rule uses.
    model.algorithm = kAlgorithmBingham;
    // Each key gets its own value, 101 to 118, so a key that wrote another key's field would give
    // a mismatch below.
    double value = 100;
    for (const std::string &key : keys) {
        EXPECT_TRUE(isPhysicalParameter(key));
        EXPECT_TRUE(setPhysicalParameter(model, key, ++value)) << key;
    }
    // The BINGHAM and PROP maps hold 13 and 12 keys. Between them they must cover all eighteen
    // keys, each with the value it was given.
    const std::map<std::string, double> parameters = parametersMap(model);
    model.algorithm = kAlgorithmProp;
    const std::map<std::string, double> propParameters = parametersMap(model);
    model.algorithm = kAlgorithmBingham;
    EXPECT_EQ(parameters.size(), 13u);
    EXPECT_EQ(propParameters.size(), 12u);
    value = 100;
    for (const std::string &key : keys) {
        ++value;
        const bool bingham = parameters.count(key) != 0;
        ASSERT_TRUE(bingham || propParameters.count(key) != 0) << key;
        EXPECT_EQ(bingham ? parameters.at(key) : propParameters.at(key), value) << key;
    }

    model.maximumSteps = 3;
    model.stoppingThreshold = 4;
    // Non-physical keys, and a physical key in the wrong case, are refused and change nothing,
    // which the checks that follow confirm.
    for (const char *key :
         {"maximum_steps_(0_for_loop)", "stopping_threshold_(height)", "algorithm", "PCLOCK"}) {
        EXPECT_FALSE(isPhysicalParameter(key)) << key;
        EXPECT_FALSE(setPhysicalParameter(model, key, 7)) << key;
    }
    EXPECT_EQ(model.maximumSteps, 3);
    EXPECT_EQ(model.stoppingThreshold, 4);
    EXPECT_EQ(model.algorithm, kAlgorithmBingham);
    EXPECT_EQ(parametersMap(model), parameters);

    // A rule takes only the parameters it reads.
    EXPECT_EQ(parameterUseProblem("Pmu(Tvent)", kAlgorithmProp),
              "Pmu(Tvent) is a parameter of BINGHAM, not of PROP");
    EXPECT_EQ(parameterUseProblem("Pcool", kAlgorithmBingham),
              "Pcool is a parameter of MIN and PROP, not of BINGHAM");
    EXPECT_EQ(parameterUseProblem("Pcool", kAlgorithmMin), "");
    EXPECT_EQ(parameterUseProblem("PTsol", kAlgorithmBingham), "");
    EXPECT_EQ(parameterUseProblem("algorithm", kAlgorithmBingham), "algorithm is not a physical parameter");
}

// A BINGHAM file: its pairs follow the algorithm, are written back only for
// BINGHAM, and read back exactly from an exact save.
TEST_F(ParametersFile, BinghamPairsFollowTheAlgorithm)
{
    const std::string path = write("b.cfg", binghamParameters());
    ASSERT_EQ(readParameters(path.c_str(), model), 1) << lastFileError();
    EXPECT_EQ(model.algorithm, kAlgorithmBingham);
    EXPECT_EQ(model.PmuTsol, 1e6);
    EXPECT_EQ(model.PmuTvent, 1000);
    EXPECT_EQ(model.PtauTsol, 5e4);
    EXPECT_EQ(model.PtauTvent, 500);
    EXPECT_EQ(model.Pfrad, 0.1);
    EXPECT_EQ(model.substepFactor, 0.5);

    const std::string copy = dir.file("copy.cfg");
    ASSERT_EQ(writeParameters(copy.c_str(), model), 1);
    std::string written = readWholeFile(copy);
    // The BINGHAM pairs follow the algorithm line and are written with "%e".
    EXPECT_NE(written.find("algorithm\t\t\tBINGHAM\nPmu(Tsol)\t\t\t1.000000e+06\n"), std::string::npos)
        << written;
    // The last 30 characters are exactly the final line: 14 for the key, 3 tabs, 12 for the value
    // and the newline.
    EXPECT_EQ(written.substr(written.size() - 30), "substep_factor\t\t\t5.000000e-01\n");
    // Values many orders below one survive a save with the file's digits.
    model.PmuTvent = 1.5e-9;
    model.substepFactor = 2e-7;
    ASSERT_EQ(writeParameters(copy.c_str(), model), 1);
    CAModel small;
    ASSERT_EQ(readParameters(copy.c_str(), small), 1) << lastFileError();
    EXPECT_EQ(small.PmuTvent, 1.5e-9);
    EXPECT_EQ(small.substepFactor, 2e-7);

    // These need 17 significant digits, which only the Exact save keeps.
    model.PmuTvent = 1234.5678901234567;
    model.Pfrad = 1.0 / 3.0;
    ASSERT_EQ(writeParameters(copy.c_str(), model, SavePrecision::Exact), 1);
    CAModel again;
    ASSERT_EQ(readParameters(copy.c_str(), again), 1) << lastFileError();
    EXPECT_EQ(again.PmuTvent, model.PmuTvent);
    EXPECT_EQ(again.Pfrad, model.Pfrad);

    // Back to PROP, the file is the seventeen pairs it always was.
    model.algorithm = kAlgorithmProp;
    ASSERT_EQ(writeParameters(copy.c_str(), model), 1);
    EXPECT_EQ(readWholeFile(copy).find("Pmu"), std::string::npos);
    // A Newtonian lava: no yield strength at either end.
    const std::string newtonian =
        write("n.cfg", replaced(replaced(binghamParameters(), "\t50000\n", "\t0\n"), "\t500\n", "\t0\n"));
    ASSERT_EQ(readParameters(newtonian.c_str(), model), 1) << lastFileError();
    // The rheology coefficients are derived from the parameters just read. With zero yield
    // strength at both ends, the interpolated value at 1300 is 0.
    model.computeRheologyCoefficients();
    EXPECT_EQ(CAModel::logLinearValue(model.tauLogIntercept, model.tauLogSlope, 1300), 0);
}

} // namespace

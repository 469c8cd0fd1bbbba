// Members drawn from a calibration's accepted runs (parameters.from_calibration):
// a broken accepted.csv is refused on one line naming the key, and the draws
// take whole runs by their weights, by member id alone, leaving the vents
// and eruptions as a study without the calibration draws them.

#include "hazard/HazardSpec.h"
#include "hazard/MemberDraws.h"

#include "core/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using hazard::HazardSpec;

// Two candidate vents, the second with weight 3, and 4000 members. The study has a duration
// distribution, plus a Pclock distribution next to the calibration's table.
const std::string kStudy = R"({
  "configuration": "terrain/site.cfg",
  "seed": 7,
  "vents": {"candidates": [{"x": 1015, "y": 2075}, {"col": 4, "row": 3, "weight": 3}]},
  "members": 4000,
  "scenario": {"effusion_rate": 5, "duration": {"distribution": "uniform", "min": 3600, "max": 7200}},
  "parameters": {"from_calibration": "fit/accepted.csv", "Pclock": {"distribution": "uniform", "min": 1, "max": 2}}
})";

// As qorvel-calibrate writes it: runs.csv's columns, then the weight.
const std::string kHeader = "id,phase,Pr(Tvent),Pcool,emission_rate_scale,e1,area_m2,emitted_volume_m3,steps,"
                            "weight,wall_time_s,status,"
                            "message\n";
// Three accepted runs with weights 1, 0 and 3. Their Pr(Tvent) and Pcool values are what the draws
// must reproduce: run 3 gives 0.4 and 150.
const std::string kAccepted = kHeader + "3,0,0.4,150,1,0.99,20300,46800,1260,1,0.02,ok,\n"
                                        "17,1,0.5,170,1.1,0.985,20500,51480,1260,0,0.02,ok,\n"
                                        "42,2,0.45,130,0.95,0.98,20100,44460,1260,3,0.02,ok,\n";

void writeAccepted(const TempDir &dir, const std::string &table)
{
    std::filesystem::create_directories(dir.file("fit"));
    dir.write("fit/accepted.csv", table);
}

TEST(AcceptedDraws, BrokenTablesAreRefusedOnOneLine)
{
    struct Case {
        const char *name;
        std::string table; // "" for no file at all
        const char *keyPath;
        const char *says;
    };
    const Case cases[] = {
        {"no file", "", "parameters.from_calibration", "cannot be read"},
        {"no parameter column", "id,phase,e1\n3,0,0.99\n", "parameters.from_calibration",
         "no column is a physical parameter"},
        {"no run", kHeader, "parameters.from_calibration", "no accepted run"},
        {"a value not a number", kHeader + "3,0,0.4,abc,1,0.99,1,1,1,1,0,ok,\n",
         "parameters.from_calibration", "accepted.csv:2: Pcool: expected a number, found \"abc\""},
        {"an empty value", kHeader + "3,0,,150,1,0.99,1,1,1,1,0,ok,\n", "parameters.from_calibration",
         "Pr(Tvent): expected a number"},
        {"a value outside its range", kHeader + "3,0,2,150,1,0.99,1,1,1,1,0,ok,\n",
         "parameters.from_calibration", "Pr(Tvent): 2 lies outside the valid range"},
        {"a negative weight", kHeader + "3,0,0.4,150,1,0.99,1,1,1,-1,0,ok,\n", "parameters.from_calibration",
         "weight: must be 0 or more"},
        {"every weight 0", kHeader + "3,0,0.4,150,1,0.99,1,1,1,0,0,ok,\n", "parameters.from_calibration",
         "every weight is 0"},
        {"a fractional id", kHeader + "3.5,0,0.4,150,1,0.99,1,1,1,1,0,ok,\n", "parameters.from_calibration",
         "id: expected a whole number"},
        {"a short row", kHeader + "3,0,0.4\n", "parameters.from_calibration", "fields"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // An empty table means no file is written, which gives the "cannot be read" case.
        if (!c.table.empty())
            writeAccepted(dir, c.table);
        const std::string path = dir.write("study.json", kStudy);
        HazardSpec spec;
        std::string error;
        ASSERT_FALSE(hazard::readHazardSpec(path, spec, error));
        // rfind with position 0 returns 0 only when the error starts with the path, then the key
        // path, each followed by ": ".
        EXPECT_EQ(error.rfind(path + ": " + c.keyPath + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // One line means no newline anywhere in the message.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }

    // A parameter given both by the calibration and by a distribution.
    TempDir dir;
    writeAccepted(dir, kAccepted);
    std::string twice = kStudy;
    // Renames the 8-character "\"Pclock\"" to "\"Pcool\"", so Pcool is given both by a
    // distribution and by the table.
    twice.replace(twice.find("\"Pclock\""), 8, "\"Pcool\"");
    const std::string path = dir.write("study.json", twice);
    HazardSpec spec;
    std::string error;
    ASSERT_FALSE(hazard::readHazardSpec(path, spec, error));
    EXPECT_EQ(error.rfind(path + ": parameters.Pcool: also given by the calibration's accepted runs", 0), 0u)
        << error;
}

TEST(AcceptedDraws, MembersTakeWholeRunsByTheirWeights)
{
    TempDir dir;
    writeAccepted(dir, kAccepted);
    HazardSpec spec;
    std::string error;
    ASSERT_TRUE(hazard::readHazardSpec(dir.write("study.json", kStudy), spec, error)) << error;
    ASSERT_TRUE(spec.accepted);
    // Of the table's columns, only these two are taken as parameters.
    EXPECT_EQ(spec.accepted->keys, (std::vector<std::string>{"Pr(Tvent)", "Pcool"}));
    // The parameters file's order, whichever source: Pclock comes first.
    ASSERT_EQ(spec.parameters.size(), 3u);
    EXPECT_EQ(spec.parameters[0].key, "Pclock");

    // The same study without the calibration: its vents and eruptions.
    std::string plain = kStudy;
    // Removes the 40 characters of the from_calibration entry and its trailing comma and space,
    // leaving Pclock as the only parameter.
    plain.replace(plain.find(R"("from_calibration": "fit/accepted.csv", )"), 40, "");
    HazardSpec without;
    ASSERT_TRUE(hazard::readHazardSpec(dir.write("plain.json", plain), without, error)) << error;

    // Two vents whose weights, 0.25 and 0.75, already sum to 1.
    const std::vector<hazard::CandidateVent> vents{{0, 0, 0, 0, 0.25}, {1, 0, 0, 0, 0.75}};
    // The expected Pr(Tvent) and Pcool for each accepted run id.
    const std::map<int64_t, std::vector<double>> runs = {
        {3, {0.4, 150}}, {17, {0.5, 170}}, {42, {0.45, 130}}};
    std::map<int64_t, int> drawn;
    for (int64_t id = 0; id < spec.members; ++id) {
        const hazard::MemberDraw member = hazard::drawMember(spec, vents, id);
        ASSERT_TRUE(member.problem.empty()) << member.problem;
        // Each member must take one of the three run ids in the table.
        ASSERT_TRUE(runs.count(member.acceptedRun)) << member.acceptedRun;
        ++drawn[member.acceptedRun];
        // Every value from the one run, as the calibration found them together.
        EXPECT_EQ(member.parameters[1], runs.at(member.acceptedRun)[0]) << id;
        EXPECT_EQ(member.parameters[2], runs.at(member.acceptedRun)[1]) << id;
        const hazard::MemberDraw plainMember = hazard::drawMember(without, vents, id);
        // Compared with the plain study's member of the same id: the calibration draw must not
        // shift the vent, duration or Pclock draws.
        EXPECT_EQ(member.vent, plainMember.vent) << id;
        EXPECT_EQ(member.duration, plainMember.duration) << id;
        EXPECT_EQ(member.parameters[0], plainMember.parameters[0]) << id;
        // Drawing the same id again gives the same run, so the draw depends on the id and not on
        // the order of calls.
        EXPECT_EQ(hazard::drawMember(spec, vents, id).acceptedRun, member.acceptedRun) << id;
    }
    // Weights 1, 0 and 3 over 4000 members: about 1000, none and 3000.
    EXPECT_EQ(drawn.count(17), 0u);
    // The expected count is 4000 * 1/4 = 1000, with a binomial standard deviation of sqrt(4000 *
    // 0.25 * 0.75), about 27. The tolerance of 100 is therefore near 3.7 deviations.
    EXPECT_NEAR(drawn[3], 1000, 100);
    EXPECT_NEAR(drawn[42], 3000, 100);
}

} // namespace

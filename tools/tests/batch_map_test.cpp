// The runner's map of a run: the scenario line, the configuration's name, and
// the scene built from the bundled example (deposit, terrain before the
// eruption, vents) drawn with deposit colours where the flow is and none
// before the first step.

#include "tools/batch/DepositMap.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/tests/ModelSupport.h"
#include "maps/MapText.h"
#include "maps/tests/RampPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

void loadExample(CAModel &model)
{
    ASSERT_EQ(readConfiguration(sourcePath("data/examples/maunga_whau/maunga_whau").c_str(), model), 1)
        << lastFileError();
    model.initFreshStart();
}

TEST(BatchMap, ScenarioCountsFromTheStartOfTheEruption)
{
    CAModel model;
    loadExample(model);
    EXPECT_EQ(scenarioText(model), QString::fromUtf8("No lava emitted · 0 s simulated"));

    // 4 m³/s for five minutes.
    runSteps(model, 30);
    EXPECT_EQ(scenarioText(model), maps::volumeText(1200) + QString::fromUtf8(" in 5 min · 5 min simulated"));

    // A resumed run starts its own count of volume_emitted; the title still tells the whole
    // eruption: 4, 6 and 3 m³/s for an hour each, and two hours more simulated.
    model.elapsedTime = 5 * 3600;
    model.volumeEmitted = 0;
    EXPECT_EQ(scenarioText(model), maps::volumeText(46800) + QString::fromUtf8(" in 3 h · 5 h simulated"));
}

class BatchMapScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() { maps::ensureGuiApplication(); }
};

TEST_F(BatchMapScene, DepositOverTheTerrainBeforeTheEruption)
{
    CAModel model;
    loadExample(model);
    runSteps(model, 400);
    const DepositScene deposit(model, "maunga_whau");
    const maps::MapScene &scene = deposit.scene();
    ASSERT_EQ(scene.grid.ncols, 87);
    ASSERT_EQ(scene.grid.nrows, 61);
    ASSERT_EQ(scene.vents.size(), 1u);
    EXPECT_EQ(scene.vents[0].col, 24);
    EXPECT_EQ(scene.vents[0].row, 40);

    double deepest = 0, solidified = 0;
    for (int c = 0; c < model.ncols; ++c) {
        for (int r = 0; r < model.nrows; ++r) {
            const double expected = model.thickness[c][r] + model.solidified[c][r];
            ASSERT_EQ(scene.layer.value(c, r), expected);
            ASSERT_TRUE(nearlyEqual(scene.altitude[c][r], model.initialAltitude[c][r])) << c << "," << r;
            deepest = std::max(deepest, expected);
            solidified += model.solidified[c][r];
        }
    }
    ASSERT_GT(solidified, 0)
        << "the example's lava has not begun to solidify: nothing shows the ground beneath";
    EXPECT_GE(scene.layer.maximum, deepest);
    EXPECT_LT(scene.layer.maximum, 2 * deepest);
    EXPECT_EQ(scene.layer.minimum, 0);

    // Drawn: deposit colours inside the frame where the flow is, and none at the start.
    const maps::MapLayout layout = maps::layoutMap(scene, 800, 600);
    const QRect frame = layout.frame.toAlignedRect().adjusted(1, 1, -1, -1);
    EXPECT_GT(rampPixelsIn(maps::paintMap(scene, 800, 600), frame), 500);

    CAModel start;
    loadExample(start);
    const DepositScene none(start, "maunga_whau");
    EXPECT_EQ(rampPixelsIn(maps::paintMap(none.scene(), 800, 600), frame), 0);
}

} // namespace

/*
 * Checks the picture options: movie, snapshot, deposit map, view and size. It covers their
 * defaults, how --size is shared between the snapshot and the map, and the combinations and values
 * parseBatchOptions must reject.
 */
#include "tools/batch/BatchOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Puts a program name in front, since parseBatchOptions reads an argv-style array.
bool parse(std::vector<const char *> args, BatchOptions &options, std::string &error)
{
    args.insert(args.begin(), "qorvel-batch");
    return parseBatchOptions(int(args.size()), args.data(), options, error);
}

TEST(BatchPictureOptions, ReadsMovieAndSnapshotOptions)
{
    BatchOptions options;
    std::string error;
    ASSERT_TRUE(parse({"run", "--movie", "out/run.ogv", "--movie-every", "60", "--view", "2d", "--size",
                       "320x240", "--snapshot", "end.PNG"},
                      options, error))
        << error;
    EXPECT_EQ(options.moviePath, "out/run.ogv");
    EXPECT_EQ(options.movieEverySeconds, 60);
    EXPECT_TRUE(options.view2d);
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 240);
    EXPECT_EQ(options.snapshotPath, "end.PNG");

    BatchOptions defaults;
    // A snapshot alone leaves the movie empty, with a zero interval and the 3D view, and uses the
    // default 800x600 size.
    ASSERT_TRUE(parse({"run", "--snapshot", "end.bmp"}, defaults, error)) << error;
    EXPECT_TRUE(defaults.moviePath.empty());
    EXPECT_EQ(defaults.movieEverySeconds, 0);
    EXPECT_FALSE(defaults.view2d);
    EXPECT_EQ(defaults.width, 800);
    EXPECT_EQ(defaults.height, 600);
}

TEST(BatchPictureOptions, MapTakesTheSharedSize)
{
    BatchOptions map;
    std::string error;
    ASSERT_TRUE(parse({"run", "--map", "out/deposit.PNG"}, map, error)) << error;
    EXPECT_EQ(map.mapPath, "out/deposit.PNG");
    // Without --size the map has its own default of 1600x1200, not the 800x600 default of the
    // snapshot.
    EXPECT_EQ(map.mapWidth, 1600);
    EXPECT_EQ(map.mapHeight, 1200);

    BatchOptions sized;
    ASSERT_TRUE(parse({"run", "--size", "640x480", "--map", "m.png", "--snapshot", "s.png"}, sized, error))
        << error;
    EXPECT_EQ(sized.mapWidth, 640);
    EXPECT_EQ(sized.mapHeight, 480);
    EXPECT_EQ(sized.width, 640);
    EXPECT_EQ(sized.height, 480);
}

TEST(BatchPictureOptions, RejectsUsageErrors)
{
    // --movie-every, --view and --size alone fail because nothing is drawn. Sizes must have
    // exactly two dimensions, and 8x8 and 9000 wide are both rejected. Snapshots need a .png or
    // .bmp ending, and the check ignores case, since end.PNG passes. The map accepts only PNG and
    // rejects --view.
    const std::vector<std::vector<const char *>> cases = {
        {"run", "--movie"},
        {"run", "--movie-every", "60"},
        {"run", "--movie", "m.ogv", "--movie-every", "0"},
        {"run", "--movie", "m.ogv", "--movie-every", "-5"},
        {"run", "--movie", "m.ogv", "--view", "4d"},
        {"run", "--view", "2d"},
        {"run", "--size", "320x240"},
        {"run", "--movie", "m.ogv", "--size", "320"},
        {"run", "--movie", "m.ogv", "--size", "320x"},
        {"run", "--movie", "m.ogv", "--size", "8x8"},
        {"run", "--movie", "m.ogv", "--size", "320x240x2"},
        {"run", "--movie", "m.ogv", "--size", "9000x240"},
        {"run", "--snapshot", "end.jpg"},
        {"run", "--snapshot", "bmp"},
        {"run", "--map"},
        {"run", "--map", "m.bmp"},
        {"run", "--map", "m.png", "--view", "2d"},
    };
    for (const auto &args : cases) {
        BatchOptions options;
        std::string error;
        EXPECT_FALSE(parse(args, options, error)) << "accepted case " << &args - cases.data();
        EXPECT_FALSE(error.empty()) << "case " << &args - cases.data();
    }
}

} // namespace

/*
 * Checks how parseBatchOptions turns a command line into a BatchOptions: each option's value, the
 * defaults, and the exact error text for bad or conflicting input. Every case goes through the
 * local parse helper, which builds a full argument vector.
 */
#include "tools/batch/BatchOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes args by value so it can put a program name in front, because parseBatchOptions reads an
// argv-style array whose first entry is not an option.
bool parse(std::vector<const char *> args, BatchOptions &options, std::string &error)
{
    args.insert(args.begin(), "qorvel-batch");
    return parseBatchOptions(int(args.size()), args.data(), options, error);
}

TEST(BatchOptions, ReadsEveryOption)
{
    BatchOptions options;
    std::string error;
    ASSERT_TRUE(parse({"run", "--steps", "40", "--save", "out/run", "--save-every", "3600", "--real-event",
                       "event.asc", "--threads", "3", "--json", "--quiet"},
                      options, error))
        << error;
    EXPECT_EQ(options.config, "run");
    EXPECT_EQ(options.steps, 40);
    EXPECT_EQ(options.saveBase, "out/run");
    EXPECT_EQ(options.saveEverySeconds, 3600);
    EXPECT_EQ(options.realEventFile, "event.asc");
    EXPECT_EQ(options.threads, 3);
    EXPECT_TRUE(options.json);
    EXPECT_TRUE(options.quiet);
}

// GeoTIFFs alone make a time series too: --save-every needs either output.
TEST(BatchOptions, GeoTiffsWithOrWithoutSaves)
{
    BatchOptions options;
    std::string error;
    ASSERT_TRUE(parse({"run", "--geotiff", "out/tif", "--save-every", "600"}, options, error)) << error;
    EXPECT_EQ(options.geotiffDir, "out/tif");
    EXPECT_EQ(options.saveEverySeconds, 600);
    EXPECT_TRUE(options.saveBase.empty());
    BatchOptions neither;
    // With neither --save nor --geotiff there is nothing to write at each interval, so
    // --save-every alone fails with this exact message.
    EXPECT_FALSE(parse({"run", "--save-every", "600"}, neither, error));
    EXPECT_EQ(error, "--save-every needs --save BASE or --geotiff DIR");
}

TEST(BatchOptions, DefaultsRunUntilTheEmissionEnds)
{
    BatchOptions options;
    std::string error;
    ASSERT_TRUE(parse({"run"}, options, error));
    // A steps value of -1 means run until the emission ends, and --until-emission-end sets the
    // same value explicitly.
    EXPECT_EQ(options.steps, -1);
    EXPECT_EQ(options.threads, 0);
    EXPECT_EQ(options.savePrecision, SavePrecision::Default);
    BatchOptions explicitOptions;
    ASSERT_TRUE(parse({"run", "--until-emission-end"}, explicitOptions, error));
    EXPECT_EQ(explicitOptions.steps, -1);
}

TEST(BatchOptions, SavePrecision)
{
    const struct {
        const char *value;
        SavePrecision precision;
    } accepted[] = {{"2", SavePrecision::Default}, {"exact", SavePrecision::Exact}};
    for (const auto &c : accepted) {
        BatchOptions options;
        std::string error;
        ASSERT_TRUE(parse({"run", "--save", "out/run", "--save-precision", c.value}, options, error))
            << error;
        EXPECT_EQ(options.savePrecision, c.precision) << c.value;
    }
    // Matching is case-sensitive, so "Exact" fails, and only 2 is accepted as a number. The error
    // quotes the rejected value, even when it is empty.
    for (const char *value : {"3", "Exact", "17", ""}) {
        BatchOptions options;
        std::string error;
        EXPECT_FALSE(parse({"run", "--save", "out/run", "--save-precision", value}, options, error));
        EXPECT_EQ(error, "--save-precision needs 2 or exact, not \"" + std::string(value) + "\"");
    }
}

TEST(BatchOptions, RejectsUsageErrors)
{
    // The empty case leaves only the program name, with no configuration. Others combine two
    // positionals, --steps with --until-emission-end, --save-precision without --save or beside
    // --geotiff, and a zero or non-numeric --save-every or --threads.
    const std::vector<std::vector<const char *>> cases = {
        {},
        {"a", "b"},
        {"run", "--steps"},
        {"run", "--steps", "-3"},
        {"run", "--steps", "12x"},
        {"run", "--steps", "5", "--until-emission-end"},
        {"run", "--save-every", "60"},
        {"run", "--save", "x", "--save-every", "0"},
        {"run", "--save", "x", "--save-every", "nan"},
        {"run", "--save-precision", "exact"},
        {"run", "--geotiff"},
        {"run", "--geotiff", ""},
        {"run", "--geotiff", "tif", "--save-precision", "exact"},
        {"run", "--save", "x", "--save-precision"},
        {"run", "--threads", "0"},
        {"run", "--threads", "two"},
        {"run", "--frobnicate"},
    };
    for (const auto &args : cases) {
        BatchOptions options;
        std::string error;
        // The pointer difference is the index of the failing case, since the range loop gives no
        // index.
        EXPECT_FALSE(parse(args, options, error)) << "accepted case " << &args - cases.data();
        EXPECT_FALSE(error.empty());
    }
}

} // namespace

#include "core/MemoryBudget.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A grid is refused with one line that says what it needs and what there is,
// and only when one of the two limits is exceeded.
TEST(MemoryBudget, RefusesOnlyWhatCannotFit)
{
    const double gigabyte = 1e9;
    const MemoryNeed need = modelMemoryNeed(20000, 20000);
    EXPECT_GT(need.residentBytes, 400e6 * 16);
    EXPECT_LT(need.residentBytes, 400e6 * 24);
    EXPECT_GT(need.addressBytes, need.residentBytes);

    struct Case {
        const char *name;
        double available, addressSpace;
        const char *expected; // "" when it fits
    } cases[] = {
        {"plenty", 24 * gigabyte, -1, ""},
        {"unknown limits", -1, -1, ""},
        {"too little memory", 3.1 * gigabyte, -1,
         "a 20000 x 20000 grid needs 6.5 GB of memory and this machine has 3.1 GB available"},
        {"address space too small", 24 * gigabyte, 2 * gigabyte,
         "a 20000 x 20000 grid needs 30.9 GB of address space and the process's limit leaves 2.0 GB"},
    };
    for (const Case &c : cases) {
        MemoryLimits limits;
        limits.availableBytes = c.available;
        limits.addressSpaceBytes = c.addressSpace;
        EXPECT_EQ(memoryRefusal(need, limits, 20000, 20000), c.expected) << c.name;
    }
}

TEST(MemoryBudget, BytesReadTheSameInEveryUnit)
{
    EXPECT_EQ(formatBytes(512e6), "512 MB");
    EXPECT_EQ(formatBytes(6.44e9), "6.4 GB");
    EXPECT_EQ(formatBytes(2.81e9, BytesRounding::Up), "2.9 GB");
    EXPECT_EQ(formatBytes(2.89e9, BytesRounding::Down), "2.8 GB");
    EXPECT_GT(peakResidentBytes(), 0);
}

} // namespace

#include "core/MemoryBudget.h"

#include "core/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace {

// The grids a loaded model holds per cell (core/CAModel.h): eight double grids
// and the border mask; reading a lava grid adds a scratch double grid, and the
// vents map a scratch int grid.
constexpr double kAllocatedBytesPerCell = 8 * 8 + 1 + 8 + 4;
// Written at load: the terrain and its initial copy.
constexpr double kWrittenBytesPerCell = 8 + 8;
// The program itself, its libraries and the step's buffers.
constexpr double kFixedBytes = 64.0 * 1024 * 1024;

// A "Key:   123 kB" line of a /proc file, in bytes; -1 when absent.
double procKilobytes(const char *path, const char *key)
{
    std::ifstream file(path);
    std::string line;
    const size_t keyLength = std::strlen(key);
    while (std::getline(file, line)) {
        if (line.compare(0, keyLength, key) != 0 || line.size() <= keyLength || line[keyLength] != ':')
            continue;
        long long kilobytes = -1;
        if (std::sscanf(line.c_str() + keyLength + 1, "%lld", &kilobytes) != 1)
            return -1;
        return double(kilobytes) * 1024.0;
    }
    return -1;
}

} // namespace

MemoryNeed &operator+=(MemoryNeed &need, const MemoryNeed &more)
{
    need.residentBytes += more.residentBytes;
    need.addressBytes += more.addressBytes;
    return need;
}

MemoryNeed modelMemoryNeed(long long ncols, long long nrows)
{
    const double cells = double(ncols > 0 ? ncols : 0) * double(nrows > 0 ? nrows : 0);
    MemoryNeed need;
    need.residentBytes = cells * kWrittenBytesPerCell + kFixedBytes;
    need.addressBytes = cells * kAllocatedBytesPerCell + kFixedBytes;
    return need;
}

MemoryLimits currentMemoryLimits()
{
    MemoryLimits limits;
    const double available = procKilobytes("/proc/meminfo", "MemAvailable");
    const double swap = procKilobytes("/proc/meminfo", "SwapFree");
    if (available >= 0)
        limits.availableBytes = available + (swap > 0 ? swap : 0);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const double mapped = procKilobytes("/proc/self/status", "VmSize");
        const double left = double(limit.rlim_cur) - (mapped > 0 ? mapped : 0);
        limits.addressSpaceBytes = left > 0 ? left : 0;
    }
    return limits;
}

std::string formatBytes(double bytes, BytesRounding rounding)
{
    constexpr double kMegabyte = 1e6;
    constexpr double kGigabyte = 1e9;
    const bool gigabytes = bytes >= kGigabyte;
    // Tenths of a gigabyte, whole megabytes.
    const double steps = gigabytes ? bytes / kGigabyte * 10 : bytes / kMegabyte;
    const double rounded = rounding == BytesRounding::Up     ? std::ceil(steps)
                           : rounding == BytesRounding::Down ? std::floor(steps)
                                                             : std::round(steps);
    return gigabytes ? formatFixed(rounded / 10, 1) + " GB" : formatFixed(rounded, 0) + " MB";
}

std::string memoryRefusal(const MemoryNeed &need, const MemoryLimits &limits, long long ncols,
                          long long nrows)
{
    const std::string grid = "a " + std::to_string(ncols) + " x " + std::to_string(nrows) + " grid needs ";
    if (limits.availableBytes >= 0 && need.residentBytes > limits.availableBytes)
        return grid + formatBytes(need.residentBytes, BytesRounding::Up) +
               " of memory and this machine has " + formatBytes(limits.availableBytes, BytesRounding::Down) +
               " available";
    if (limits.addressSpaceBytes >= 0 && need.addressBytes > limits.addressSpaceBytes)
        return grid + formatBytes(need.addressBytes, BytesRounding::Up) +
               " of address space and the process's limit leaves " +
               formatBytes(limits.addressSpaceBytes, BytesRounding::Down);
    return {};
}

double peakResidentBytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    return double(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
}

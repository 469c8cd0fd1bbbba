// ASCII grid files of a large terrain: this program's reader and writer
// against an outside implementation of the same format (gdal_translate, when
// installed), timed in the same run. Checks on the way that the values read
// are the ones the outside reader finds and that the bytes written are those
// of the C formats ("%d", "%f", "%.2f" in the C locale).
//
// Times are CPU seconds (user + system) of this thread and of the child
// processes, so that other load on the machine does not count; wall seconds
// are printed beside them.

#include "bench/BenchClock.h"
#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Grid.h"
#include "core/reference/SyntheticVolcano.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Sums user and system time over the child processes this process has waited for. The value before
// and after one waited-for command therefore differs by that command's CPU time. Microseconds are
// scaled by 1e-6 and added to the seconds.
double childSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The CPU and wall seconds of one measured run; callers keep the run with the lowest CPU time and
// take its wall time along with it.
struct Timing {
    double cpu = 0;
    double wall = 0;
};

// Runs a shell command; its CPU time and wall time.
bool runTimed(const std::string &command, Timing &timing)
{
    // std::system waits for the shell, so the command's usage is already included in the second
    // childSeconds reading. The result is true only when the shell's exit status is 0.
    const double c0 = childSeconds(), w0 = wallSeconds();
    const int status = std::system(command.c_str());
    timing.cpu = childSeconds() - c0;
    timing.wall = wallSeconds() - w0;
    return status == 0;
}

// Reads the whole file in 64 KiB chunks. A file that cannot be opened gives an empty string, so a
// comparison against it fails instead of aborting.
std::string readFile(const std::string &path)
{
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The same file through snprintf in the C locale: the formats' definition.
std::string printfGrid(const AsciiGridHeader &h, double **grid)
{
    std::string text;
    char line[128];
    // The header spells out the formats: integer counts, then six-decimal "%f" for the corner,
    // cell size and no-data value, separated by tabs.
    std::snprintf(line, sizeof line,
                  "ncols\t\t%d\nnrows\t\t%d\nxllcorner\t%f\nyllcorner\t%f\ncellsize\t%f\n"
                  "NODATA_value\t%f\n",
                  h.ncols, h.nrows, h.xllcorner, h.yllcorner, h.cellsize, h.NODATA_value);
    text += line;
    for (int r = 0; r < h.nrows; ++r) {
        for (int c = 0; c < h.ncols; ++c) {
            // The grid is indexed [column][row], so each text line is one row, built from every
            // column. Every value, including the last, is followed by a space; n is the length
            // snprintf reports.
            const int n = std::snprintf(line, sizeof line, "%.2f ", grid[c][r]);
            text.append(line, size_t(n));
        }
        text += '\n';
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    int size = 4000;
    int repeat = 2;
    bool checks = true; // --checks 0 times only this program (for profiling)
    // Options come in name/value pairs; a trailing name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--checks"))
            checks = std::atoi(argv[i + 1]) != 0;
        if (!std::strcmp(argv[i], "--size"))
            size = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--repeat"))
            repeat = std::atoi(argv[i + 1]);
    }
    // atoi yields 0 for text that is not a number, so such values are rejected here.
    if (size < 2 || repeat < 1) {
        std::fprintf(stderr, "usage: ascii_grid_bench [--size N>=2] [--repeat K>=1]\n");
        return 2;
    }
    // In the C locale, "%f" and the reader use '.' as the decimal point, which printfGrid and the
    // outside tool also assume.
    std::setlocale(LC_NUMERIC, "C");

    // Terrain with two decimals (n / 100 is the double a reader makes of the
    // text), negative values and a no-data corner.
    CAModel model;
    buildSyntheticVolcano(model, size, kAlgorithmMin);
    // Each altitude becomes a whole number of hundredths shifted down by 5. For example, 1234.567
    // → round(123456.7) = 123457 → 122957 / 100 = 1229.57. The block of the first size/10 columns
    // and rows is set to the no-data value; with the default size this is 400 by 400 cells.
    for (int c = 0; c < size; ++c)
        for (int r = 0; r < size; ++r)
            model.altitude[c][r] = (c < size / 10 && r < size / 10)
                                       ? -9999.0
                                       : (std::round(model.altitude[c][r] * 100) - 500) / 100;
    AsciiGridHeader header;
    header.ncols = header.nrows = size;
    header.xllcorner = 1754321.5;
    header.yllcorner = 5912345.25;
    header.cellsize = 10;
    header.NODATA_value = -9999;

    // The process id in the directory name keeps concurrent runs from sharing files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qorvel_grid_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string ours = (dir / "ours.asc").string();
    const std::string envi = (dir / "gdal.envi").string();
    const std::string gdalAsc = (dir / "gdal.asc").string();
    const std::string gdalAsc2 = (dir / "gdal2.asc").string();

    Timing write, read;
    double **values = allocDoubleGrid(size, size);
    bool ok = true;
    // Each repeat writes and then reads the same file. ok stays false after the first failure, so
    // one failed step fails the whole run.
    for (int i = 0; i < repeat; ++i) {
        const double c0 = threadSeconds(), w0 = wallSeconds();
        FILE *f = std::fopen(ours.c_str(), "w");
        ok = ok && f && writeGridHeader(header, f) && writeGridValues(model.altitude, size, size, f);
        ok = ok && f && std::fclose(f) == 0;
        const double c1 = threadSeconds(), w1 = wallSeconds();
        f = std::fopen(ours.c_str(), "r");
        AsciiGridHeader readHeader;
        ok =
            ok && f && readGridHeader(readHeader, f) == kHeaderValid && readGridValues(values, size, size, f);
        if (f)
            std::fclose(f);
        const double c2 = threadSeconds(), w2 = wallSeconds();
        // On the first pass, i == 0 seeds the timing; later passes replace it only with a lower
        // CPU time.
        if (i == 0 || c1 - c0 < write.cpu)
            write = {c1 - c0, w1 - w0};
        if (i == 0 || c2 - c1 < read.cpu)
            read = {c2 - c1, w2 - w1};
    }
    if (!ok) {
        std::fprintf(stderr, "ascii_grid_bench: writing or reading %s failed\n", ours.c_str());
        return 1;
    }
    const double megabytes = double(std::filesystem::file_size(ours)) / 1e6;
    std::printf("ascii_grid_bench: %dx%d grid, %.1f MB of text\n", size, size, megabytes);
    std::printf("this program: write %.3f s CPU (%.3f wall), read %.3f s CPU (%.3f wall)\n", write.cpu,
                write.wall, read.cpu, read.wall);

    if (!checks)
        return 0;
    // Round trip and C formats.
    bool same = true;
    // memcmp compares bit patterns, so the reader must produce exactly the double that was
    // written. The scan stops at the first differing column.
    for (int c = 0; c < size && same; ++c)
        same = std::memcmp(values[c], model.altitude[c], sizeof(double) * size_t(size)) == 0;
    // Compares our file byte for byte with the snprintf rendering of the same header and values.
    const bool bytesMatch = readFile(ours) == printfGrid(header, model.altitude);
    std::printf("read back equals written values: %s; output equals snprintf's \"%%.2f \": %s\n",
                same ? "yes" : "NO", bytesMatch ? "yes" : "NO");
    int status = same && bytesMatch ? 0 : 1;

    // command -v returns nonzero when gdal_translate is not on the PATH.
    if (std::system("command -v gdal_translate >/dev/null 2>&1") != 0) {
        std::printf("gdal_translate not installed: no outside comparison\n");
    } else {
        // Seeding the CPU time with 1e300 lets the first run always replace it. Each repeat
        // converts our file to raw Float64 (the outside read), then converts that back to text
        // twice, once with default precision and once with two decimals (the outside writes).
        Timing gdalRead{1e300, 0}, gdalWrite{1e300, 0}, gdalWrite2{1e300, 0};
        bool ran = true;
        for (int i = 0; i < repeat; ++i) {
            Timing t;
            ran =
                ran &&
                runTimed("gdal_translate -q -of ENVI -oo DATATYPE=Float64 '" + ours + "' '" + envi + "'", t);
            if (t.cpu < gdalRead.cpu)
                gdalRead = t;
            ran = ran && runTimed("gdal_translate -q -of AAIGrid '" + envi + "' '" + gdalAsc + "'", t);
            if (t.cpu < gdalWrite.cpu)
                gdalWrite = t;
            ran = ran && runTimed("gdal_translate -q -of AAIGrid -co DECIMAL_PRECISION=2 '" + envi + "' '" +
                                      gdalAsc2 + "'",
                                  t);
            if (t.cpu < gdalWrite2.cpu)
                gdalWrite2 = t;
        }
        if (!ran) {
            std::printf("gdal_translate failed\n");
            status = 1;
        } else {
            // The outside reader's values, as raw little-endian doubles, row 0 first.
            const std::string raw = readFile(envi);
            // The raw band must hold size² doubles; for 4000 that is 128,000,000 bytes. Otherwise
            // the value scan is skipped and the result is reported as differing.
            bool agree = raw.size() == sizeof(double) * size_t(size) * size_t(size);
            long long differing = 0;
            for (int r = 0; agree && r < size; ++r) {
                for (int c = 0; c < size; ++c) {
                    double v;
                    // The raw file is row-major, with cell (r, c) at element r·size + c, while our
                    // grid is [c][r]. Bits are copied as they are, without any byte-order
                    // conversion.
                    std::memcpy(&v, raw.data() + sizeof(double) * (size_t(r) * size_t(size) + size_t(c)),
                                sizeof v);
                    differing += std::memcmp(&v, &values[c][r], sizeof v) != 0;
                }
            }
            agree = agree && differing == 0;
            std::printf("outside reader (gdal_translate -of ENVI): %.3f s CPU (%.3f wall); values %s\n",
                        gdalRead.cpu, gdalRead.wall, agree ? "identical" : "DIFFER");
            std::printf("outside writer (gdal_translate -of AAIGrid): %.3f s CPU (%.3f wall);"
                        " with DECIMAL_PRECISION=2: %.3f s CPU (%.3f wall)\n",
                        gdalWrite.cpu, gdalWrite.wall, gdalWrite2.cpu, gdalWrite2.wall);
            // Our write time is set against the faster of the two outside writes.
            const double fastestGdalWrite = std::min(gdalWrite.cpu, gdalWrite2.cpu);
            // A speed-up is the outside CPU time over ours. For example, 3.0 s against 0.5 s
            // prints x6.0.
            std::printf("read: x%.1f faster than the outside reader; write: x%.1f faster than the outside"
                        " writer (its faster variant)\n",
                        gdalRead.cpu / read.cpu, fastestGdalWrite / write.cpu);
            // RESULT lines carry the same ratios, given to three significant digits.
            std::printf("RESULT grid_read_speedup_over_gdal %.3g\n", gdalRead.cpu / read.cpu);
            std::printf("RESULT grid_write_speedup_over_gdal %.3g\n", fastestGdalWrite / write.cpu);
            if (!agree)
                status = 1;
        }
    }
    // Frees the read-back grid and deletes the temporary files before returning the overall
    // status.
    freeGrid(values, size);
    std::filesystem::remove_all(dir);
    return status;
}

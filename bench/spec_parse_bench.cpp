// Reading a hazard study's SPEC with many candidate vents: the whole read
// (the file, the duplicate-key check, the JSON and every candidate's checks)
// must stay linear in their number. Prints the seconds for each count.
//   spec_parse_bench [--candidates N]... (default 25000, 50000 and 100000)

#include "bench/BenchClock.h"
#include "hazard/HazardSpec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Candidates sit in rows of 1000: x runs from 500000.5 to 500999.5 and y rises by one per row, so
// no two share a place, and weights cycle 1 to 7; candidate 1234 is at 500234.5, 4180001.5 with
// weight 3.
std::string specText(long long candidates)
{
    std::string text = "{\"configuration\": \"volcano.cfg\", \"seed\": 1, \"members\": 1000,\n"
                       " \"scenario\": {\"effusion_rate\": 5, \"duration\": 3600},\n"
                       " \"vents\": {\"candidates\": [\n";
    for (long long i = 0; i < candidates; ++i) {
        text += "  {\"x\": " + std::to_string(500000 + i % 1000) +
                ".5, \"y\": " + std::to_string(4180000 + i / 1000) +
                ".5, \"weight\": " + std::to_string(1 + i % 7) + "}";
        // Every candidate but the last is followed by a comma.
        text += i + 1 < candidates ? ",\n" : "\n";
    }
    return text + "]}}\n";
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<long long> counts;
    // Only --candidates N pairs are accepted; anything else prints the usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--candidates") == 0 && i + 1 < argc) {
            counts.push_back(std::atoll(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: spec_parse_bench [--candidates N]...\n");
            return 2;
        }
    }
    if (counts.empty())
        counts = {25000, 50000, 100000};
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "qorvel_spec_parse_bench.json";
    int status = 0;
    for (const long long count : counts) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before it is read; writing it is not timed.
        std::ofstream(path) << specText(count);
        hazard::HazardSpec spec;
        std::string error;
        const double start = wallSeconds();
        const bool read = hazard::readHazardSpec(path.string(), spec, error);
        const double seconds = wallSeconds() - start;
        // A read that succeeds with the wrong number of candidates also fails the run; the
        // remaining counts are skipped and the file is still removed.
        if (!read || spec.vents.candidates.size() != size_t(count)) {
            std::fprintf(stderr, "spec_parse_bench: %s\n", error.c_str());
            status = 1;
            break;
        }
        std::printf("SPEC of %lld candidate vents (%.1f MB): read in %.3f s\n", count,
                    double(std::filesystem::file_size(path)) / 1e6, seconds);
    }
    std::filesystem::remove(path);
    return status;
}

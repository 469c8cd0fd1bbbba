// Runs the BINGHAM rule's analytical cases and prints one table row a case:
// case | measured | theory | error | accepted. Exit status 1 when a case is
// outside its tolerance.
//
//   qorvel-validation [--cells N] [--substep-factor F] [--threads N] [--only NAME]
//
// The seconds column is the wall time of the case's run (two rows share one).

#include "validation/AnalyticCases.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Exits with 2 on bad arguments, 1 when any printed row fails its tolerance, and 0 otherwise.
int main(int argc, char **argv)
{
    validation::Resolution resolution;
    std::string only;
    // hasValue ensures an option has a following argument; an option at the end of the list, or
    // any unknown argument, prints the usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--cells") && hasValue) {
            // atoi and atof give 0 for text that is not a number, and 0 then fails the range check
            // below.
            resolution.cells = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--substep-factor") && hasValue) {
            resolution.substepFactor = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--threads") && hasValue) {
            resolution.threads = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--only") && hasValue) {
            only = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--cells N] [--substep-factor F] [--threads N] [--only spreading|line|point|"
                "sheet|pile]\n",
                argv[0]);
            return 2;
        }
    }
    // Written as !(substepFactor > 0) so that NaN is also rejected, since every comparison with
    // NaN is false.
    if (resolution.cells < 8 || resolution.cells > 2000 || !(resolution.substepFactor > 0) ||
        resolution.substepFactor > 1 || resolution.threads < 1) {
        std::fprintf(stderr, "--cells takes 8 to 2000, --substep-factor (0, 1], --threads at least 1\n");
        return 2;
    }
    using Cases = std::vector<validation::CaseResult> (*)(const validation::Resolution &);
    // Each case that returns a single result is wrapped in a captureless lambda returning a
    // one-element vector, so that every entry converts to the same Cases function pointer.
    const struct {
        const char *name;
        Cases run;
    } cases[] = {
        {"spreading", validation::spreadingCases},
        {"line",
         [](const validation::Resolution &r) { return std::vector{validation::lineSourceExponent(r)}; }},
        {"point",
         [](const validation::Resolution &r) {
             return std::vector{validation::pointSourceWidthExponent(r)};
         }},
        {"sheet",
         [](const validation::Resolution &r) { return std::vector{validation::yieldSheetThickness(r)}; }},
        {"pile",
         [](const validation::Resolution &r) { return std::vector{validation::plasticPileRadius(r)}; }},
    };
    std::printf("| case | quantity | measured | theory | error | accepted | mass balance | seconds |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
    bool allPass = true;
    for (const auto &c : cases) {
        // A name after --only that matches no entry runs nothing; only the header is printed and
        // the exit status is 0.
        if (!only.empty() && only != c.name)
            continue;
        // The clock spans the whole case, so the rows spreadingCases returns all show the same
        // seconds.
        const auto start = std::chrono::steady_clock::now();
        const std::vector<validation::CaseResult> results = c.run(resolution);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const validation::CaseResult &r : results) {
            // Every error kind except "absolute" is printed in percent; an error of 0.034 prints
            // as 3.40 %.
            const bool relative = r.errorKind != "absolute";
            const double scale = relative ? 100 : 1;
            const char *unit = relative ? " %" : "";
            std::printf("| %s | %s | %.4g | %.4g | %.2f%s %s | %s%.2f%s | %.1e | %.1f |\n", r.name.c_str(),
                        r.quantity.c_str(), r.measured, r.theory, scale * r.error, unit, r.errorKind.c_str(),
                        r.pass() ? "≤ " : "NO: > ", scale * r.tolerance, unit, r.massBalance, seconds);
            allPass = allPass && r.pass();
        }
        // Flushed after each case so that its rows appear as soon as it finishes.
        std::fflush(stdout);
    }
    return allPass ? 0 : 1;
}

// Writes the synthetic volcano as a configuration (base_000000000000.cfg and
// its grids), for runs of the headless runner on large grids. With --lava F
// it writes a state at step 1 (base_000000000001.cfg) with the cone under a
// disk of lava of F times its radius: a large flow from the first step.
// With --terrain-only it writes the parameters, the morphology, the vents and
// the emission rate alone, as a terrain imported for a first run has them:
// the lava grids of a very large terrain would only be zeros on disk.

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/Grid.h"
#include "core/ParametersFile.h"
#include "core/VentsFile.h"
#include "core/reference/SyntheticVolcano.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    int size = 4000;
    double lava = 0;
    const char *base = nullptr;
    bool terrainOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--terrain-only")) {
            terrainOnly = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (!std::strcmp(argv[i], "--size"))
            size = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--lava"))
            lava = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--out"))
            base = argv[i + 1];
        ++i;
    }
    if (size < 16 || !base || !(lava >= 0 && lava <= 1)) {
        std::fprintf(stderr,
                     "usage: make_volcano_config [--size N>=16] [--lava 0..1] [--terrain-only] --out BASE\n");
        return 2;
    }
    CAModel model;
    buildSyntheticVolcano(model, size, kAlgorithmProp);
    // Lava is kept by a resumed state only: step 0 is a fresh start.
    if (lava > 0) {
        coverWithLava(model, lava);
        model.currentStep = 1;
        model.elapsedTime = model.Pclock;
    }
    model.frame.header = AsciiGridHeader{size, size, 0, 0, model.cellSize, -9999};
    if (terrainOnly) {
        std::vector<std::string> written;
        if (writeNewConfiguration(base, model, model.frame, model.altitude, written))
            return 0;
        std::fprintf(stderr, "make_volcano_config: %s\n", lastFileError().c_str());
        return 1;
    }
    if (!writeConfiguration(base, model)) {
        std::fprintf(stderr, "make_volcano_config: %s\n", lastFileError().c_str());
        return 1;
    }
    return 0;
}

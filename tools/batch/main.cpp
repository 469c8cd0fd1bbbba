// qorvel-batch: runs a configuration without a display and reports the result.

#include "tools/batch/BatchOptions.h"
#include "tools/batch/BatchRun.h"
#include "tools/batch/RunGeoTiffs.h"
#include "tools/batch/RunPictures.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    BatchOptions options;
    std::string usageError;
    if (!parseBatchOptions(argc, argv, options, usageError)) {
        std::fprintf(stderr, "qorvel-batch: %s\n\n%s", usageError.c_str(), batchUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(batchUsage(), stdout);
        std::fputs(picturesHelpNote(), stdout);
        std::fputs(geoTiffsHelpNote(), stdout);
        return 0;
    }
    // Options this build has no means to honour are usage errors.
    for (const std::string &missing : {picturesUnavailable(options), geoTiffsUnavailable(options)}) {
        if (!missing.empty()) {
            std::fprintf(stderr, "qorvel-batch: %s\n", missing.c_str());
            return 2;
        }
    }
    return runBatch(options);
}

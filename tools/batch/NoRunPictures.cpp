// Built without the desktop parts: no scene to render, no QtGui to draw the
// map with.

#include "tools/batch/BatchOptions.h"
#include "tools/batch/RunPictures.h"

std::unique_ptr<RunPictures> makeRunPictures(const BatchOptions &)
{
    return std::make_unique<RunPictures>();
}

std::string picturesUnavailable(const BatchOptions &options)
{
    if (!options.moviePath.empty() || !options.snapshotPath.empty())
        return std::string(options.moviePath.empty() ? "--snapshot" : "--movie") +
               " is not available in this build (built without the desktop parts)";
    if (!options.mapPath.empty())
        return "--map is not available in this build (built without the desktop parts)";
    return "";
}

const char *picturesHelpNote()
{
    return "\n--movie, --snapshot, --view and --size are not available in this build\n"
           "(built without the desktop parts).\n"
           "\n--map is not available in this build (built without the desktop parts).\n";
}

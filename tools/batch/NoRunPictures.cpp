// Built without the desktop parts: no scene to render, no QtGui to draw the
// map with.

#include "core/OptionalPart.h"
#include "tools/batch/BatchOptions.h"
#include "tools/batch/RunPictures.h"

std::unique_ptr<RunPictures> makeRunPictures(const BatchOptions &)
{
    return std::make_unique<RunPictures>();
}

std::string picturesUnavailable(const BatchOptions &options)
{
    if (!options.moviePath.empty())
        return notInThisBuild("--movie", OptionalPart::Desktop);
    if (!options.snapshotPath.empty())
        return notInThisBuild("--snapshot", OptionalPart::Desktop);
    if (!options.mapPath.empty())
        return notInThisBuild("--map", OptionalPart::Desktop);
    return "";
}

const char *picturesHelpNote()
{
    static const std::string note =
        "\n" + notInThisBuild("--movie, --snapshot, --view, --size and --map", OptionalPart::Desktop) + ".\n";
    return note.c_str();
}

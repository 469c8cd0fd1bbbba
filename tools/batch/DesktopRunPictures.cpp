// The pictures drawn with the desktop parts: the movie and the snapshot of
// the visualisation module's offscreen scene, the map by the maps module.

#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/TextUtil.h"
#include "recording/MovieWriterFailure.h"
#include "tools/batch/BatchOptions.h"
#include "tools/batch/DepositMap.h"
#include "tools/batch/RunPictures.h"
#include "vis/MovieCapture.h"
#include "vis/OffscreenScene.h"
#include "vis/SceneCapture.h"

#include <cmath>

namespace {

// Frames per second of the movie: a run of a few hundred steps lasts tens of seconds.
constexpr int kMovieRate = 10;

// True when a movie frame falls on the step that took the simulated time from
// before to after: every step when every is 0, else each time a multiple of
// every is passed.
bool movieFrameDue(double before, double after, double every)
{
    if (every <= 0)
        return true;
    return std::floor(after / every) > std::floor(before / every);
}

std::string movieFailure(const MovieCapture &movie)
{
    const std::string &path = movie.path();
    switch (movie.failure()) {
    case MovieWriterFailure::CannotOpen:
        return "cannot open the movie " + path + " for writing";
    case MovieWriterFailure::DiskFull:
        return "the disk is full: the movie " + path + " is incomplete";
    default:
        return "cannot write the movie " + path + " (" + movieWriterErrorName(movie.errorCode()) + ")";
    }
}

class DesktopRunPictures : public RunPictures {
public:
    explicit DesktopRunPictures(const BatchOptions &options) : options_(options) {}

    ~DesktopRunPictures() override
    {
        // A movie that failed part-way keeps what it has.
        if (movie_)
            movie_->finish();
    }

    bool start(const CAModel &model, std::string &error) override
    {
        // An extent off the terrain is told before the run, not after it.
        if (CellWindow window;
            options_.mapExtent && !extentWindow(model.frame.header, *options_.mapExtent, window, error)) {
            error = "--extent: " + error;
            return false;
        }
        if (options_.moviePath.empty() && options_.snapshotPath.empty())
            return true;
        return scene_.open(model, options_.view2d, options_.width, options_.height, error);
    }

    bool afterStep(const CAModel &model, double before, std::string &error) override
    {
        lastStepFilmed_ = false;
        if (options_.moviePath.empty() ||
            !movieFrameDue(before, model.elapsedTime, options_.movieEverySeconds))
            return true;
        lastStepFilmed_ = addFrame(model, error);
        return lastStepFilmed_;
    }

    bool finish(const CAModel &model, std::string &error) override
    {
        if (scene_.isOpen()) {
            // The movie always ends on the final state (the start, for a run of no steps).
            if (!options_.moviePath.empty() && !lastStepFilmed_ && !addFrame(model, error))
                return false;
            if (!finishMovie(error))
                return false;
            if (!options_.snapshotPath.empty() && !snapshot(model, error))
                return false;
        }
        if (!options_.mapPath.empty())
            return writeDepositMap(model, configurationName(options_.config), options_.mapPath,
                                   options_.mapWidth, options_.mapHeight, options_.mapExtent, error);
        return true;
    }

private:
    // The model's present state as the next frame of the movie, encoded at
    // once: the queue holds whole pictures. The first frame starts the movie.
    bool addFrame(const CAModel &model, std::string &error)
    {
        scene_.draw(model);
        bool written;
        if (!movie_) {
            movie_ = std::make_unique<MovieCapture>(scene_.window());
            written = movie_->start(options_.moviePath, kMovieRate);
        } else {
            movie_->queueFrame();
            written = movie_->encodeQueued();
        }
        if (!written)
            error = movieFailure(*movie_);
        return written;
    }

    bool finishMovie(std::string &error)
    {
        if (!movie_)
            return true;
        const bool complete = movie_->finish();
        if (!complete)
            error = movieFailure(*movie_);
        movie_.reset();
        return complete;
    }

    // A BMP or PNG picture, chosen by the extension.
    bool snapshot(const CAModel &model, std::string &error)
    {
        scene_.draw(model);
        SceneCapture capture(scene_.window());
        const std::string &path = options_.snapshotPath;
        return capture.writePicture(
            path, endsWithNoCase(path, ".png") ? PictureFormat::Png : PictureFormat::Bmp, error);
    }

    const BatchOptions options_;
    OffscreenScene scene_;
    // After the scene, so that it leaves the window first.
    std::unique_ptr<MovieCapture> movie_;
    bool lastStepFilmed_ = false;
};

} // namespace

std::unique_ptr<RunPictures> makeRunPictures(const BatchOptions &options)
{
    return std::make_unique<DesktopRunPictures>(options);
}

std::string picturesUnavailable(const BatchOptions &)
{
    return "";
}

const char *picturesHelpNote()
{
    return "";
}

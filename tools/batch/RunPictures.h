#pragma once

// The pictures of a run: a movie and a snapshot of the desktop window's
// scene, rendered offscreen, and the report map (--map). They need the
// desktop parts: tools/CMakeLists.txt links the implementation that draws
// them (DesktopRunPictures.cpp) or, in a build without those parts, the one
// that only says they are missing (NoRunPictures.cpp).

#include <memory>
#include <string>

struct BatchOptions;
class CAModel;

// Draws nothing: the pictures of a run that asks for none.
class RunPictures {
public:
    virtual ~RunPictures() = default;
    // Before the first step; false with the reason when they cannot be drawn.
    virtual bool start(const CAModel &, std::string &) { return true; }
    // After each step, which took the simulated time from `before` on.
    virtual bool afterStep(const CAModel &, double /*before*/, std::string &) { return true; }
    // After the last step, unless a picture failed before.
    virtual bool finish(const CAModel &, std::string &) { return true; }
};

std::unique_ptr<RunPictures> makeRunPictures(const BatchOptions &options);

// Why this build cannot draw what the options ask for (a usage error); ""
// when it can.
std::string picturesUnavailable(const BatchOptions &options);

// What --help adds about the picture options this build lacks; "" for none.
const char *picturesHelpNote();

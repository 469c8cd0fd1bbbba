#pragma once

// The scene the desktop window shows (the 3D view or the 2D map), built from
// a model by the window's own set-up and drawn into an offscreen window of a
// chosen size: the runner's movies and snapshots. Needs OpenGL through an X
// display (Xvfb on a server); without one, open() fails with a message
// instead of rendering.

#include <memory>
#include <string>

class CAModel;
class vtkRenderWindow;

class OffscreenScene {
public:
    OffscreenScene();
    ~OffscreenScene();
    OffscreenScene(const OffscreenScene &) = delete;
    OffscreenScene &operator=(const OffscreenScene &) = delete;

    // Builds the scene from the loaded model, as the window does after a load,
    // its vent markers in their curves' colours; the 3D view looks from the
    // south (lookFromTheSouth). On failure the scene stays closed.
    bool open(const CAModel &model, bool view2d, int width, int height, std::string &error);
    bool isOpen() const { return parts != nullptr; }

    // Draws the model's present lava: the grids the simulation reports at a
    // refresh.
    void draw(const CAModel &model);

    // The offscreen window, to capture what was drawn; null until opened.
    vtkRenderWindow *window() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

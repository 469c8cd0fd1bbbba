#pragma once

// Pictures of a render window as it was last drawn, read from its back buffer:
// the window's screenshots and movie frames, and the runner's. The window
// must be drawn (shown, or rendered offscreen) before a picture is taken.

#include <vtkSmartPointer.h>

#include <string>

class vtkImageData;
class vtkRenderWindow;
class vtkWindowToImageFilter;

enum class PictureFormat { Bmp, Png };

class SceneCapture {
public:
    explicit SceneCapture(vtkRenderWindow *window);
    ~SceneCapture();
    SceneCapture(const SceneCapture &) = delete;
    SceneCapture &operator=(const SceneCapture &) = delete;

    // Later pictures come from another window (the 3D/2D switch).
    void setWindow(vtkRenderWindow *window);

    // The window's picture now, owned by the capture and replaced by the next
    // grab: copy it to keep it.
    vtkImageData *grab();

    // The window's picture now as a file, replaced whole; false with one line
    // ("path: cannot be written: reason") when it cannot be written.
    bool writePicture(const std::string &path, PictureFormat format, std::string &error);

private:
    vtkSmartPointer<vtkWindowToImageFilter> filter;
};

// The time the window's first renderer took to draw its last frame (negative
// before the first); false when the window has no renderer.
bool lastRenderSeconds(vtkRenderWindow *window, double &seconds);

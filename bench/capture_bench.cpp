// Cost on the GUI thread of one picture of a recording: what the blink-timer
// tick does while recording (the window-to-image filter re-renders the view
// and reads it back, then the movie writer deep-copies the picture), on the
// application's 3D scene shown in its Qt widget. Needs a display (xvfb-run).
//
//   capture_bench [--size N] [--frames K] [--width W] [--height H]
//
// Prints the time per frame of a plain render, of the read-back alone, of the
// capture as recording does it (render and read-back) and of the deep copy, in
// milliseconds. Software OpenGL (Mesa under Xvfb) makes the render dominate.

#include "recording/vtkOggVideoWriter.h"
#include "vis/RenderManager.h"
#include "vis/Scene.h"
#include "vis/VaDiManager.h"

#include "core/AsciiGrid.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkWindowToImageFilter.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QtTest/QTest>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Grid {
    Grid(int ncols, int nrows) : values(static_cast<size_t>(ncols) * nrows), columns(ncols)
    {
        for (int c = 0; c < ncols; ++c)
            columns[c] = values.data() + static_cast<size_t>(c) * nrows;
    }
    double **get() { return columns.data(); }
    std::vector<double> values;
    std::vector<double *> columns;
};

double millisecondsSince(std::chrono::steady_clock::time_point start, int frames)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::milli>(elapsed).count() / frames;
}

} // namespace

int main(int argc, char **argv)
{
    int size = 300;
    int frames = 30;
    int width = 1024;
    int height = 768;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--size"))
            size = value;
        else if (!std::strcmp(argv[i], "--frames"))
            frames = value;
        else if (!std::strcmp(argv[i], "--width"))
            width = value;
        else if (!std::strcmp(argv[i], "--height"))
            height = value;
    }
    if (size < 2 || frames < 1 || width < 16 || height < 16) {
        std::fprintf(stderr, "usage: capture_bench [--size N>=2] [--frames K>=1] [--width W>=16] "
                             "[--height H>=16]\n");
        return 2;
    }

    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);

    morphologyHeader.ncols = size;
    morphologyHeader.nrows = size;
    morphologyHeader.cellsize = 10;
    morphologyHeader.NODATA_value = -9999;
    lastGridHeader = morphologyHeader;

    // A cone-shaped volcano with lava on its upper part.
    Grid altitude(size, size), thickness(size, size), temperature(size, size), solid(size, size);
    for (int c = 0; c < size; ++c) {
        for (int r = 0; r < size; ++r) {
            const double dx = c - size / 2.0, dy = r - size / 2.0;
            const double d = std::sqrt(dx * dx + dy * dy) / size;
            altitude.get()[c][r] = 2000 - 1500 * d;
            const bool lava = d < 0.25;
            thickness.get()[c][r] = lava ? 1.5 : 0;
            temperature.get()[c][r] = lava ? 1300 : 0;
            solid.get()[c][r] = lava ? 0.2 : 0;
        }
    }

    VaDiManager vadi;
    scene::setUpAfterLoad(vadi, altitude.get(), false, 1143, 1360, nullptr);
    scene::refreshLayer(vadi, scene::kLavaTemperature, temperature.get(), size, size);
    scene::refreshLayer(vadi, scene::kLavaThickness, thickness.get(), size, size);
    scene::refreshLayer(vadi, scene::kSolidifiedLava, solid.get(), size, size);

    QVTKOpenGLNativeWidget widget;
    vtkGenericOpenGLRenderWindow *window = vadi.getRenderManager()->getRenderWindow3d();
    widget.setRenderWindow(window);
    widget.resize(width, height);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget)) {
        std::fprintf(stderr, "capture_bench: the view could not be shown (no display?)\n");
        return 1;
    }
    window->Render();

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        window->Render();
    const double render = millisecondsSince(start, frames);

    vtkNew<vtkWindowToImageFilter> capture;
    capture->SetInput(window);
    capture->ReadFrontBufferOff();
    capture->Update();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        capture->Modified();
        capture->Update();
    }
    const double readBack = millisecondsSince(start, frames);

    vtkNew<vtkWindowToImageFilter> readOnly;
    readOnly->SetInput(window);
    readOnly->ReadFrontBufferOff();
    readOnly->ShouldRerenderOff();
    readOnly->Update();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        readOnly->Modified();
        readOnly->Update();
    }
    const double readAlone = millisecondsSince(start, frames);

    vtkNew<vtkOggVideoWriter> writer;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        writer->addFrame(capture->GetOutput());
    const double copy = millisecondsSince(start, frames);

    const int *shown = window->GetSize();
    std::printf("view %dx%d, terrain %dx%d cells, %d frames\n", shown[0], shown[1], size, size, frames);
    std::printf("render alone:                    %8.3f ms/frame\n", render);
    std::printf("read-back alone (no re-render):  %8.3f ms/frame\n", readAlone);
    std::printf("capture (render + read-back):    %8.3f ms/frame\n", readBack);
    std::printf("deep copy into the writer queue: %8.3f ms/frame\n", copy);
    std::printf("GUI-thread cost of one picture:  %8.3f ms/frame\n", readBack + copy);
    return 0;
}

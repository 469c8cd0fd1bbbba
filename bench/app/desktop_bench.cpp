// Start-up and memory of the desktop window.
//   desktop_bench [CONFIG]
// Prints the time from the start of the start-up object to a main window on
// the screen (the splash screen's fixed pause left out) and the resident
// memory then. With CONFIG it loads the configuration as the Load
// Configuration command does, waits for the first refresh to be drawn, and
// prints the load-and-first-frame time, the peak resident memory per cell,
// and the views' own share of it: the peak less the idle window and less the
// model's resident share. That share is measured, not assumed: the same
// configuration is loaded first into a simulation thread of its own, whose
// growth of the resident memory is noted before it is freed (grids left as
// untouched zero pages cost nothing until the flow reaches them).

#include "app/ObjectsInitialization.h"
#include "app/QORVELPROJECT.h"
#include "sim/SimThread.h"
#include "vis/LayerManager.h"
#include "vis/VaDiManager.h"

#include <QVTKOpenGLNativeWidget.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSurfaceFormat>
#include <QWindow>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

long long peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

long long currentResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

void processEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char **argv)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString configuration = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    QElapsedTimer clock;
    clock.start();
    ObjectsInitialization startUp(0);
    QORVELPROJECT *window = startUp.getMainWindow();
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 startUpMs = clock.elapsed();
    processEventsFor(500);
    std::printf("start-up to a shown main window: %lld ms (splash pause left out)\n",
                static_cast<long long>(startUpMs));
    const long long idle = currentResidentBytes();
    std::printf("resident memory, no configuration: %.1f MB\n", static_cast<double>(idle) / 1e6);
    std::printf("RESULT desktop_startup_ms %lld\n", static_cast<long long>(startUpMs));
    if (configuration.isEmpty())
        return 0;

    // The model's own resident share, from a model of its own freed at once.
    long long modelBytes = 0;
    {
        const long long before = currentResidentBytes();
        auto *alone = new SimThread(nullptr);
        if (!alone->loadConfiguration(configuration)) {
            std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(configuration),
                         qPrintable(alone->lastError()));
            delete alone;
            return 1;
        }
        modelBytes = currentResidentBytes() - before;
        delete alone;
    }

    clock.restart();
    if (!window->loadConfigurationFile(configuration)) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(configuration));
        return 1;
    }
    processEventsFor(1000); // the first refresh reaches the views
    const qint64 loadMs = clock.elapsed() - 1000;
    const CAModel &model = window->simulation()->getModel();
    const double cells = double(model.ncols) * model.nrows;
    const long long peak = peakResidentBytes();
    const ViewSampling &sampling = window->getVaDiManager()->getLayerManager()->getSampling();
    const double viewCells = static_cast<double>(sampling.viewCells());
    const double views = static_cast<double>(peak - idle - modelBytes);
    std::printf("%d x %d configuration loaded and shown in %lld ms\n", model.ncols, model.nrows,
                static_cast<long long>(loadMs));
    if (sampling.decimated())
        std::printf("views: %s, %d x %d view cells\n", samplingNote(sampling).c_str(), sampling.cols(),
                    sampling.rows());
    std::printf("peak resident memory %.1f MB = %.1f bytes per cell (%.1f above the idle "
                "window)\n",
                static_cast<double>(peak) / 1e6, static_cast<double>(peak) / cells,
                static_cast<double>(peak - idle) / cells);
    std::printf("model's resident share %.1f MB = %.1f bytes per cell\n",
                static_cast<double>(modelBytes) / 1e6, static_cast<double>(modelBytes) / cells);
    std::printf("views' own %.1f MB = %.1f bytes per cell (%.1f per view cell)\n", views / 1e6, views / cells,
                viewCells > 0 ? views / viewCells : 0.0);
    std::printf("RESULT desktop_load_first_frame_ms %lld\n", static_cast<long long>(loadMs));
    std::printf("RESULT desktop_bytes_per_cell %.1f\n", static_cast<double>(peak) / cells);
    std::printf("RESULT desktop_view_bytes_per_cell %.1f\n", views / cells);
    return 0;
}

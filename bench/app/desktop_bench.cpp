// Start-up and memory of the desktop window.
//   desktop_bench [CONFIG]
// Prints the time from the start of the start-up object to a main window on
// the screen (the splash screen's fixed pause left out) and the resident
// memory then. With CONFIG it loads the configuration as the Load
// Configuration command does, waits for the first refresh to be drawn, and
// prints the peak resident memory and the bytes per cell, against the model's
// own grids (eight double grids and the byte mask: 65 bytes per cell).

#include "app/ObjectsInitialization.h"
#include "app/QORVELPROJECT.h"
#include "sim/SimThread.h"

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
    std::printf("%d x %d configuration loaded and shown in %lld ms\n", model.ncols, model.nrows,
                static_cast<long long>(loadMs));
    std::printf("peak resident memory %.1f MB = %.1f bytes per cell (%.1f above the idle "
                "window); model grids 65 bytes per cell\n",
                static_cast<double>(peak) / 1e6, static_cast<double>(peak) / cells,
                static_cast<double>(peak - idle) / cells);
    std::printf("RESULT desktop_bytes_per_cell %.1f\n", static_cast<double>(peak) / cells);
    return 0;
}

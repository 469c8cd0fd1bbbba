#include "app/ObjectsInitialization.h"

#include "app/QORVELPROJECT.h"
#include "vis/VaDiManager.h"

#include <QPixmap>
#include <QSplashScreen>
#include <QThread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

ObjectsInitialization::ObjectsInitialization(int splashPauseMs) : QObject(nullptr)
{
#ifdef __GLIBC__
    // The views and the renderer allocate and free buffers of hundreds of MB
    // at each load and drawing. A fixed threshold keeps such blocks mapped on
    // their own, so that freeing one returns it to the system; the default
    // moving threshold lets them land in the heap, which keeps them.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    splash = new QSplashScreen(QPixmap());
    splash->setPixmap(QPixmap(QStringLiteral("./Images/QORVELsplash.png")));
    splash->show();
    splash->showMessage(tr("Loading VadiManager..."), Qt::AlignRight | Qt::AlignBottom, Qt::white);

    vaDiManager = new VaDiManager(splash);
    mainWindow = new QORVELPROJECT(nullptr, Qt::WindowFlags());
    mainWindow->initViews(vaDiManager, splash);
    mainWindow->initStatusBar();

    // A plain sleep: the splash screen stays as it is, no events are processed.
    if (splashPauseMs > 0)
        QThread::msleep(static_cast<unsigned long>(splashPauseMs));

    mainWindow->show();
    splash->finish(mainWindow);
    delete splash;
    splash = nullptr;
}

ObjectsInitialization::~ObjectsInitialization()
{
    // The window goes first (it uses the manager), and while the display is
    // still open: its OpenGL context must be destroyed before the application
    // closes the display, or the software renderer can hang in its teardown.
    delete mainWindow;
    delete vaDiManager;
}

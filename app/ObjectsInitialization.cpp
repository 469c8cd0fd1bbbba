#include "app/ObjectsInitialization.h"

#include "app/QORVELPROJECT.h"
#include "vis/VaDiManager.h"

#include <QPixmap>
#include <QSplashScreen>
#include <QThread>

ObjectsInitialization::ObjectsInitialization(int splashPauseMs) : QObject(nullptr)
{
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

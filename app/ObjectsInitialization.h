#pragma once

// The start-up: shows the splash screen while the visualisation manager and
// the main window are created, then replaces it with the main window.

#include <QObject>

class QORVELPROJECT;
class QSplashScreen;
class VaDiManager;

class ObjectsInitialization : public QObject {
    Q_OBJECT
public:
    // splashPauseMs: how long the finished splash screen stays (2000 ms for
    // the program; tests pass 0).
    explicit ObjectsInitialization(int splashPauseMs = 2000);
    ~ObjectsInitialization() override;

    // Owned by this object, like the manager.
    QORVELPROJECT *getMainWindow() const { return mainWindow; }
    VaDiManager *getVaDiManager() const { return vaDiManager; }

private:
    VaDiManager *vaDiManager = nullptr;
    QORVELPROJECT *mainWindow = nullptr;
    QSplashScreen *splash = nullptr;
};

// qorvel [CONFIG] [--run]
//   CONFIG  a configuration (.cfg) or its base name, loaded after start-up as
//           the Load Configuration command would, without the file dialog;
//   --run   then starts the run.

#include "app/ObjectsInitialization.h"
#include "app/QORVELPROJECT.h"

#include <QVTKOpenGLNativeWidget.h>

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QSurfaceFormat>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--help" || argument == "-h") {
            std::printf("usage: qorvel [CONFIG] [--run]\n");
            return 0;
        }
    }
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);

    QTranslator translator;
    (void)translator.load(QStringLiteral("qorvelproject_en"), QStringLiteral("."), QString(), QString());
    application.installTranslator(&translator);

    QString configuration;
    bool run = false;
    QString snapshotPath;
    int snapshotDelayMs = 0;
    const QStringList arguments = application.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--run")) {
            run = true;
        } else if (argument == QLatin1String("--snapshot") && i + 2 < arguments.size()) {
            // Undocumented: saves a picture of the main window after a delay
            // and quits; used to check the program from a script.
            snapshotPath = arguments[++i];
            snapshotDelayMs = arguments[++i].toInt();
        } else if (configuration.isEmpty()) {
            configuration = argument;
        }
    }

    ObjectsInitialization startUp;
    QORVELPROJECT *window = startUp.getMainWindow();
    if (!configuration.isEmpty()) {
        QTimer::singleShot(0, window, [window, configuration, run] {
            if (window->loadConfigurationFile(configuration) && run)
                window->runSimulation();
        });
    }
    if (!snapshotPath.isEmpty()) {
        QTimer::singleShot(snapshotDelayMs, window, [window, snapshotPath] {
            // What the display shows, OpenGL views included.
            QScreen *screen = window->screen();
            if (!screen->grabWindow(0).save(snapshotPath))
                std::fprintf(stderr, "cannot write %s\n", qPrintable(snapshotPath));
            window->close();
        });
    }
    return application.exec();
}

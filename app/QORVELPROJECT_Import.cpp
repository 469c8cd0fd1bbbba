// "Import DEM...": a configuration made from a DEM raster by the same import
// as qorvel-init, then loaded like any other configuration.

#include "app/ImportDemDialog.h"
#include "app/QORVELPROJECT.h"
#include "app/QorvelProjectForm.h"
#include "core/OptionalPart.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QStatusBar>

#include <thread>

void QORVELPROJECT::on_actionImportDem_triggered()
{
    const bool wasRunning = simThread && !simThread->isPaused();
    if (wasRunning)
        simThread->setPaused(true);
    gis::DemImportOptions options;
    bool accepted = false;
    if (demImportProvider) {
        accepted = demImportProvider(options);
    } else {
        ImportDemDialog dialog(this);
        QString problem;
        accepted = dialog.exec() == QDialog::Accepted && dialog.options(options, problem);
    }
    if (!accepted) {
        if (wasRunning) {
            simThread->setPaused(false);
            wakePausedSimulation();
        }
        return;
    }

#if QORVEL_WITH_GIS
    // A large DEM takes seconds to read and resample: the import runs on a
    // worker while the window keeps painting, with user input held back.
    QProgressDialog progress(tr("Importing the DEM..."), QString(), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    gis::DemImportResult result;
    std::string error;
    bool imported = false;
    QEventLoop loop;
    std::thread worker([&] {
        imported = gis::importDem(options, result, error);
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    progress.reset();
    if (!imported) {
        showError(QString::fromStdString(error));
        return;
    }
    if (loadConfigurationFile(QString::fromStdString(result.configPath))) {
        QStringList notes;
        for (const std::string &note : result.notes)
            notes << QString::fromStdString(note);
        const QString vents = result.ventCount == 1 ? tr("1 vent") : tr("%1 vents").arg(result.ventCount);
        statusBar()->showMessage(tr("Imported %1 x %2 cells of %3 m, %4. %5")
                                     .arg(result.ncols)
                                     .arg(result.nrows)
                                     .arg(result.cellSize)
                                     .arg(vents)
                                     .arg(notes.join(QStringLiteral("; "))));
    }
#else
    showError(QString::fromStdString(notInThisBuild("Import DEM", OptionalPart::Gdal)));
#endif
}

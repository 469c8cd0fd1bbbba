// "Import DEM...": a configuration made from a DEM raster by the same import
// as qorvel-init, then loaded like any other configuration.

#include "app/ImportDemDialog.h"
#include "app/QORVELPROJECT.h"
#include "app/QorvelProjectForm.h"
#include "app/WorkInBackground.h"
#include "core/OptionalPart.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"

#include <QStatusBar>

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
        if (!importDialog)
            importDialog = new ImportDemDialog(this);
        QString problem;
        accepted = importDialog->exec() == QDialog::Accepted && importDialog->options(options, problem);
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
    gis::DemImportResult result;
    std::string error;
    bool imported = false;
    runWithProgress(this, tr("Importing the DEM..."),
                    [&] { imported = gis::importDem(options, result, error); });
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

// "Import DEM...": a raster and vent coordinates become a configuration that
// the window loads; a bad import shows the command line's own error text.

#include "WindowHarness.h"

#include "app/ImportDemDialog.h"
#include "sim/SimThread.h"

#include <QVTKOpenGLNativeWidget.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Drives "Import DEM..." with the dialog either filled through a timer or replaced by the window's
// demImportProvider, and checks what is loaded, reported and written.
class ImportDemTest : public QObject {
    Q_OBJECT

private:
    // A fresh harness per test, made in init and destroyed in cleanup.
    std::unique_ptr<WindowHarness> h;
    // Recreated in every init, so each test starts from a directory holding only dem.asc; the
    // failure test depends on that.
    std::unique_ptr<QTemporaryDir> scratch;

    // The ramp's morphology as a DEM: 20 x 15 cells of 5 m from (0, 0).
    gis::DemImportOptions rampImport(double ventX, double ventY) const
    {
        gis::DemImportOptions options;
        options.demPath = scratch->filePath("dem.asc").toStdString();
        options.outBase = scratch->filePath("imported").toStdString();
        // A single vent numbered 1 at the given map coordinates; the rate and duration are fixed
        // for every import.
        options.vents = {{1, ventX, ventY}};
        options.rate = 2;
        options.duration = 600;
        return options;
    }

private slots:
    // Copies the ramp's morphology in as dem.asc so that the importer reads it as the raster.
    void init()
    {
        h = std::make_unique<WindowHarness>();
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(
            QFile::copy(exampleFile("ramp/ramp_000000000000_Morphology.stt"), scratch->filePath("dem.asc")));
    }
    void cleanup()
    {
        h.reset();
        scratch.reset();
    }

    // After an import that fails, the dialog opens again with what was typed.
    void theDialogKeepsItsFieldsAfterAnError()
    {
        const QString dem = scratch->filePath("missing.tif");
        const QString out = scratch->filePath("out");
        QString demShown;
        int opened = 0;
        // Schedules a zero-delay timer; it fires inside the modal dialog's own event loop once
        // trigger opens it, records the DEM field as the dialog shows it, then either fills the
        // fields and accepts or rejects.
        auto answer = [&](bool fill) {
            QTimer::singleShot(0, [&, fill] {
                auto *dialog = qobject_cast<ImportDemDialog *>(QApplication::activeModalWidget());
                // With no modal dialog open nothing is counted, so the opened comparisons below
                // fail.
                if (!dialog)
                    return;
                ++opened;
                demShown = dialog->demEdit->text();
                if (!fill) {
                    dialog->reject();
                    return;
                }
                dialog->demEdit->setText(dem);
                dialog->outEdit->setText(out);
                dialog->ventsEdit->setPlainText("10, 20");
                dialog->accept();
            });
        };
        // The first import names a missing DEM, so it fails with one error; the second opening
        // must show that path again before being rejected.
        answer(true);
        h->ui()->actionImportDem->trigger();
        QCOMPARE(opened, 1);
        QCOMPARE(h->errors.size(), 1);
        answer(false);
        h->ui()->actionImportDem->trigger();
        QCOMPARE(opened, 2);
        QCOMPARE(demShown, dem);
    }

    void importedConfigurationIsLoaded()
    {
        // The provider stands in for the dialog: it fills the options and returns true to go on
        // with the import.
        h->window()->demImportProvider = [this](gis::DemImportOptions &options) {
            options = rampImport(17.5, 37.5); // column 3, row 7 (rows count from the north)
            return true;
        };
        h->ui()->actionImportDem->trigger();
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
        QVERIFY(QFile::exists(scratch->filePath("imported_000000000000.cfg")));
        QVERIFY(h->ui()->actionRunSimulation->isEnabled());
        const std::vector<Vent> vents = h->window()->simulation()->getVents();
        QCOMPARE(int(vents.size()), 1);
        QCOMPARE(vents[0].col, 3);
        QCOMPARE(vents[0].row, 7);
    }

    void failureShowsTheCommandLineTextAndWritesNothing()
    {
        gis::DemImportResult result;
        std::string expected;
        // The importer run directly gives the exact text the window must show, from a vent east of
        // the DEM.
        QVERIFY(!gis::importDem(rampImport(500, 37.5), result, expected));
        h->window()->demImportProvider = [this](gis::DemImportOptions &options) {
            options = rampImport(500, 37.5); // east of the DEM
            return true;
        };
        h->ui()->actionImportDem->trigger();
        QCOMPARE(h->errors.size(), 1);
        // The error carries the importer's text with an empty detail, hence the trailing '|'.
        QCOMPARE(h->errors[0], QString::fromStdString(expected) + "|");
        // A failed import leaves only the copied DEM in the directory.
        QCOMPARE(QDir(scratch->path()).entryList(QDir::Files), QStringList{"dem.asc"});
        QVERIFY(!h->ui()->actionRunSimulation->isEnabled());
    }

    void cancelLeavesEverythingAsItWas()
    {
        // A provider that returns false is a cancelled dialog: no error is reported and no
        // simulation is created.
        h->window()->demImportProvider = [](gis::DemImportOptions &) { return false; };
        h->ui()->actionImportDem->trigger();
        QVERIFY(h->errors.isEmpty());
        QVERIFY(!h->window()->simulation());
    }
};

// The surface format must be the default before QApplication is created, as QVTKOpenGLNativeWidget
// requires.
int main(int argc, char **argv)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication app(argc, argv);
    ImportDemTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "import_dem_test.moc"

// The parameters dock and the configuration info: the table's rows, edits
// while paused and while running, the temperature scale, the refresh dial,
// new parameters loaded into the running model, and the list of loaded files.

#include "WindowHarness.h"

#include "core/AsciiGrid.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/AbstractSubStateLayer.h"
#include "vis/LayerManager.h"
#include "vis/VaDiManager.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkLookupTable.h>

#include <QApplication>
#include <QDial>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QSurfaceFormat>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The twelve names of a non-BINGHAM ramp file, in the order the table shows them. That order is
// byte-wise, so uppercase sorts before lowercase: "PTvent" comes before "Pclock", and "Pepsilon"
// before "Phc(Tsol)".
const QStringList kNames = {"PTsol",     "PTvent",     "Pclock",   "Pcool",     "Pcv",  "Pepsilon",
                            "Phc(Tsol)", "Phc(Tvent)", "Pr(Tsol)", "Pr(Tvent)", "Prho", "Psigma"};

// The pairs a BINGHAM file adds after its algorithm, for the ramp's file.
const QString kBinghamAlgorithm = "BINGHAM\nPmu(Tsol)\t1000000\nPmu(Tvent)\t1000\nPtau(Tsol)\t50000\n"
                                  "Ptau(Tvent)\t500\nPfrad\t0.1\nsubstep_factor\t0.5";

} // namespace

// QtTest runs init before and cleanup after each test function, so every test gets a new window
// through h. The scratch directory lives as long as the test object, so copies written by ramp
// stay until the run ends.
class ParametersTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt by init for each test function and dropped by cleanup;
    // valuesAreReadInTheCLocaleWhateverTheDesktopLocale also replaces it partway through.
    std::unique_ptr<WindowHarness> h;
    QTemporaryDir scratch;

    // Column 0 holds the parameter names and column 1 the editable values.
    QTableWidget *table() const { return h->ui()->propertyTableWidget; }
    QTableWidgetItem *valueItem(const QString &name) const;
    // Setting the text goes through the same change handling as typing into the cell, so the
    // window accepts or rejects it. The name must be in the table, since the item found is used
    // without a null check.
    void edit(const QString &name, const QString &text) { valueItem(name)->setText(text); }
    double modelValue(const QString &name) const;
    QPair<double, double> temperatureRange() const;
    // Loads cfg through the window's configuration command and fails the test on any reported
    // error.
    void load(const QString &cfg);
    // Copies the ramp example into scratch under the name base, with each key in changes given the
    // new text, and returns the copy's path.
    QString ramp(const std::map<QString, QString> &changes, const QString &base);
    // Runs the configuration info command; returns its dialog's rows as
    // "role|path", with the dialog title first.
    QStringList configurationInfo();

private slots:
    void init();
    void cleanup();

    void configurationInfoWithNothingLoadedShowsNoWindow();
    void tableRowsInKeyOrderAndValuesAsShown();
    void editWhilePaused_data();
    void editWhilePaused();
    void rejectedEditRestoresTheLastRunningValue();
    void temperatureScaleFollowsRunningEditsOnly();
    void pclockResetsTheRefreshDial();
    void valuesAreReadInTheCLocaleWhateverTheDesktopLocale();
    void loadNewParameters();
    void configurationInfoListsTheLoadedFiles();
};

// Scans column 0 top to bottom and returns the value cell of the first matching row, or nullptr
// when no row has that name.
QTableWidgetItem *ParametersTest::valueItem(const QString &name) const
{
    for (int row = 0; row < table()->rowCount(); ++row)
        if (table()->item(row, 0)->text() == name)
            return table()->item(row, 1);
    return nullptr;
}

// Takes caMutex so the read does not race the simulation thread. at() throws std::out_of_range for
// a name the model does not hold.
double ParametersTest::modelValue(const QString &name) const
{
    SyncLocker lock(&caMutex);
    return h->window()->simulation()->getParameters().at(name.toStdString());
}

// The lookup table's range of the lava temperature layer. The tests expect it to equal (PTsol,
// PTvent), for example (1143, 1360) for the ramp file.
QPair<double, double> ParametersTest::temperatureRange() const
{
    double range[2];
    h->window()
        ->getVaDiManager()
        ->getLayerManager()
        ->getLayer("Lava Temperature")
        ->getLookupTable()
        ->GetTableRange(range);
    return {range[0], range[1]};
}

// A QVERIFY2 failure returns from load only. The caller carries on, but the test is already marked
// failed.
void ParametersTest::load(const QString &cfg)
{
    h->chooseFile(cfg, &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    h->fastRefresh();
}

QString ParametersTest::ramp(const std::map<QString, QString> &changes, const QString &base)
{
    return copyConfiguration(exampleFile("ramp/ramp"), QDir(scratch.path()), base, changes);
}

// The command opens a modal dialog whose event loop blocks the call. A zero-delay timer queued
// first runs inside that loop: it reads the dialog, then rejects it so the call can return. Any
// layout fault is added as a row of its own, so it shows up in the caller's QCOMPARE.
QStringList ParametersTest::configurationInfo()
{
    QStringList rows;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shown = true;
        auto *files = dialog->findChild<QTableWidget *>();
        rows << dialog->windowTitle();
        if (!files->horizontalHeader()->isHidden())
            rows << "horizontal header shown";
        // The dialog's width must equal the two column widths plus 23.
        if (dialog->width() != files->columnWidth(0) + files->columnWidth(1) + 23)
            rows << "width is not the two columns and 23";
        // Every cell must carry exactly ItemIsEnabled, so it is neither selectable nor editable.
        for (int row = 0; row < files->rowCount(); ++row) {
            for (int column = 0; column < 2; ++column)
                if (files->item(row, column)->flags() != Qt::ItemIsEnabled)
                    rows << "item flags other than enabled";
            rows << files->item(row, 0)->text() + "|" + files->item(row, 1)->text();
        }
        dialog->reject();
    });
    h->window()->on_actionConfigurationInfo_triggered();
    // When no dialog opened, the timer has not yet fired; this lets it run here, find no modal
    // widget and leave shown false.
    QCoreApplication::processEvents();
    if (!shown)
        rows.clear();
    return rows;
}

// A failed QVERIFY returns before h is made, so that test function sees a null harness.
void ParametersTest::init()
{
    QVERIFY(scratch.isValid());
    h = std::make_unique<WindowHarness>();
}

void ParametersTest::cleanup()
{
    h.reset();
}

void ParametersTest::configurationInfoWithNothingLoadedShowsNoWindow()
{
    // loadedFiles is the shared register of loaded files. When it is empty, the command opens no
    // dialog and the helper returns nothing.
    QVERIFY(loadedFiles.empty());
    QCOMPARE(configurationInfo(), QStringList());
}

void ParametersTest::tableRowsInKeyOrderAndValuesAsShown()
{
    // Nine significant digits: the table and the model keep six.
    load(ramp({{"Pcool", "25.1234567"}}, "precise"));
    // Twelve rows, matching kNames, with a 110-pixel name column.
    QCOMPARE(table()->rowCount(), 12);
    QCOMPARE(table()->columnCount(), 2);
    QCOMPARE(table()->columnWidth(0), 110);
    QStringList names;
    for (int row = 0; row < table()->rowCount(); ++row) {
        names << table()->item(row, 0)->text();
        QCOMPARE(table()->item(row, 0)->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
        QVERIFY(table()->item(row, 1)->flags() & Qt::ItemIsEditable);
    }
    QCOMPARE(names, kNames);
    QCOMPARE(valueItem("PTsol")->text(), QString("1143"));
    // Small values use exponent form: 5.68e-08.
    QCOMPARE(valueItem("Psigma")->text(), QString("5.68e-08"));
    QCOMPARE(valueItem("Pcool")->text(), QString("25.1235"));
    QCOMPARE(modelValue("Pcool"), 25.1235);
    QCOMPARE(modelValue("Psigma"), 5.68e-08);
}

// sent is the model's value after the edit and shown is the cell's text. Rejected values bring
// back the loaded one, which is 25 for Pcool. error is what follows the name in the expected
// message: "|" alone for plain rejections, and the allowed interval for the BINGHAM range checks.
void ParametersTest::editWhilePaused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("sent");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("error"); // after "name|", "" when accepted
    QTest::newRow("number") << "Pcool"
                            << "30.5" << 30.5 << "30.5"
                            << "";
    // Empty text is accepted: the model gets 0 and the cell stays empty.
    QTest::newRow("empty is 0") << "Pcool"
                                << "" << 0.0 << ""
                                << "";
    QTest::newRow("above the top") << "Pcool"
                                   << "2000000" << 2000000.0 << "2000000"
                                   << "";
    QTest::newRow("letters") << "Pcool"
                             << "abc" << 25.0 << "25"
                             << "|";
    // More than six decimal places is rejected.
    QTest::newRow("seven decimals") << "Pcool"
                                    << "1.1234567" << 25.0 << "25"
                                    << "|";
    QTest::newRow("negative") << "Pcool"
                              << "-3" << 25.0 << "25"
                              << "|";
    // A BINGHAM configuration: its values must also lie where the physics can use them.
    QTest::newRow("BINGHAM viscosity") << "Pmu(Tvent)"
                                       << "2000" << 2000.0 << "2000"
                                       << "";
    QTest::newRow("BINGHAM radiating fraction 0") << "Pfrad"
                                                  << "0" << 0.0 << "0"
                                                  << "";
    QTest::newRow("BINGHAM negative yield strength") << "Ptau(Tvent)"
                                                     << "-1" << 500.0 << "500"
                                                     << "|";
    QTest::newRow("BINGHAM sub-step factor 0") << "substep_factor"
                                               << "0" << 0.5 << "0.5"
                                               << "|substep_factor must lie in (0, 1]";
    QTest::newRow("BINGHAM radiating fraction above 1") << "Pfrad"
                                                        << "1.5" << 0.1 << "0.1"
                                                        << "|Pfrad must lie in [0, 1]";
}

void ParametersTest::editWhilePaused()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(double, sent);
    QFETCH(QString, shown);
    QFETCH(QString, error);
    // The data tag's "BINGHAM" prefix picks the file with the BINGHAM algorithm pairs.
    const bool bingham = QString(QTest::currentDataTag()).startsWith("BINGHAM");
    load(bingham ? ramp({{"algorithm", kBinghamAlgorithm}}, "bingham")
                 : exampleFile("ramp/ramp_000000000000.cfg"));
    // BINGHAM's six keys beside the seven of every file it reads (not the
    // relaxation rates, critical thicknesses and Pcool of MIN and PROP).
    QCOMPARE(table()->rowCount(), bingham ? 13 : 12);
    edit(name, text);
    QCOMPARE(modelValue(name), sent);
    QCOMPARE(valueItem(name)->text(), shown);
    QCOMPARE(h->errors, error.isEmpty() ? QStringList()
                                        : QStringList{"Error! Invalid value for parameter\n" + name + error});
    // An edit, accepted or rejected, never starts a paused run.
    QVERIFY(h->window()->simulation()->isPaused());
}

void ParametersTest::rejectedEditRestoresTheLastRunningValue()
{
    load(exampleFile("ramp/ramp_000000000000.cfg"));
    // An accepted edit while paused reaches the model only: a rejected edit
    // then brings back the loaded value, and the model follows the table.
    edit("Prho", "2700");
    QCOMPARE(modelValue("Prho"), 2700.0);
    // Rejected while paused, the cell goes back to the loaded 2600, not to the accepted 2700.
    edit("Prho", "x");
    QCOMPARE(valueItem("Prho")->text(), QString("2600"));
    QCOMPARE(modelValue("Prho"), 2600.0);

    // Accepted while running, the value is the one a rejected edit restores.
    h->window()->runSimulation();
    edit("Prho", "2800");
    QCOMPARE(modelValue("Prho"), 2800.0);
    QVERIFY(!h->window()->simulation()->isPaused());
    // Now 2800, accepted while running, is the value a rejection brings back.
    edit("Prho", "x");
    QCOMPARE(valueItem("Prho")->text(), QString("2800"));
    QCOMPARE(modelValue("Prho"), 2800.0);
    // One error for each rejected "x".
    QCOMPARE(h->errors.size(), 2);
    QVERIFY(!h->window()->simulation()->isPaused());
}

void ParametersTest::temperatureScaleFollowsRunningEditsOnly()
{
    load(exampleFile("ramp/ramp_000000000000.cfg"));
    // The file's PTsol and PTvent.
    QCOMPARE(temperatureRange(), qMakePair(1143.0, 1360.0));
    edit("PTvent", "1500");
    QCOMPARE(modelValue("PTvent"), 1500.0);
    // The paused edit reached the model but not the scale.
    QCOMPARE(temperatureRange(), qMakePair(1143.0, 1360.0));

    h->window()->runSimulation();
    edit("PTvent", "1400");
    // Running edits move the upper end and then the lower end.
    QCOMPARE(temperatureRange(), qMakePair(1143.0, 1400.0));
    edit("PTsol", "1100");
    QCOMPARE(temperatureRange(), qMakePair(1100.0, 1400.0));
    QCOMPARE(modelValue("PTvent"), 1400.0);
    // The run goes on.
    QVERIFY(!h->window()->simulation()->isPaused());
    const QString at = h->window()->getElapsedTimeLabel()->text();
    // Polls for up to 10 s until the elapsed-time label changes, which shows the thread is still
    // stepping.
    QTRY_VERIFY_WITH_TIMEOUT(h->window()->getElapsedTimeLabel()->text() != at, 10000);
    QVERIFY(h->enabledActions().count("actionPauseSimulation"));
}

void ParametersTest::pclockResetsTheRefreshDial()
{
    load(exampleFile("ramp/ramp_000000000000.cfg"));
    QDial *dial = h->ui()->dialRefreshTime;
    // Right after the load, the dial's minimum is 5.
    QCOMPARE(dial->minimum(), 5);
    dial->setValue(60);
    edit("Pclock", "10");
    // QTRY_COMPARE polls, because the dial may change after edit returns. Pclock 10 makes 10 the
    // minimum and the step size, and also moves the value from 60 down to 10.
    QTRY_COMPARE(dial->minimum(), 10);
    QCOMPARE(dial->maximum(), 7200);
    QCOMPARE(dial->value(), 10);
    QCOMPARE(dial->singleStep(), 10);
    QCOMPARE(h->ui()->label->text(), QString("Refresh every\n0 days, 0 h 0 m 10 s"));
}

void ParametersTest::valuesAreReadInTheCLocaleWhateverTheDesktopLocale()
{
    // A desktop with a decimal comma: "0,5" must not reach the model as 0 or 5.
    h.reset();
    const QLocale desktop;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    h = std::make_unique<WindowHarness>();
    // Restores the default so that later harnesses use the desktop locale.
    QLocale::setDefault(desktop);
    load(exampleFile("ramp/ramp_000000000000.cfg"));

    edit("Pepsilon", "0,5");
    // "0,5" is rejected, and the cell and model go back to the file's 0.9.
    QCOMPARE(h->errors.size(), 1);
    QCOMPARE(valueItem("Pepsilon")->text(), QString("0.9"));
    QCOMPARE(modelValue("Pepsilon"), 0.9);
    edit("Pepsilon", "0.5");
    QCOMPARE(modelValue("Pepsilon"), 0.5);
    // "1.000" has three decimals and is accepted as 1, so the error count stays at 1.
    edit("Pepsilon", "1.000");
    QCOMPARE(modelValue("Pepsilon"), 1.0);
    QCOMPARE(h->errors.size(), 1);
}

void ParametersTest::loadNewParameters()
{
    load(exampleFile("ramp/ramp_000000000000.cfg"));
    h->window()->runSimulation();
    // A copy that differs from the example only in Pcool 40 and PTvent 1450.
    const QString fresh = ramp({{"Pcool", "40.0"}, {"PTvent", "1450.0"}}, "fresh");

    // Cancelled: the run stays paused and nothing else changes.
    h->chooseFile(QString(), &QORVELPROJECT::on_toolButtonLoadNewParameters_clicked);
    QVERIFY(h->window()->simulation()->isPaused());
    QVERIFY(h->enabledActions().count("actionRunSimulation"));
    QVERIFY(!h->enabledActions().count("actionPauseSimulation"));
    QCOMPARE(table()->columnWidth(0), 110);

    // A failed file is reported and changes neither the table nor the maps.
    QFile garbage(scratch.filePath("garbage.cfg"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("nothing of the kind\n");
    garbage.close();
    h->chooseFile(garbage.fileName(), &QORVELPROJECT::on_toolButtonLoadNewParameters_clicked);
    QCOMPARE(h->errors.size(), 1);
    QVERIFY(h->errors[0].startsWith("Errors in Parameters File!|"));
    QCOMPARE(table()->columnWidth(0), 110);
    QCOMPARE(valueItem("Pcool")->text(), QString("25"));

    h->errors.clear();
    // Runs again so that the successful load below can be seen to pause.
    h->window()->runSimulation();
    h->chooseFile(fresh, &QORVELPROJECT::on_toolButtonLoadNewParameters_clicked);
    QVERIFY(h->errors.isEmpty());
    QVERIFY(h->window()->simulation()->isPaused());
    QCOMPARE(h->captions.last(), QString("Load Parameters"));
    QCOMPARE(table()->rowCount(), 12);
    // A successful new load widens the name column from 110 to 180.
    QCOMPARE(table()->columnWidth(0), 180);
    QCOMPARE(valueItem("Pcool")->text(), QString("40"));
    // The window's map of loaded parameters takes the new file's value too.
    QCOMPARE(h->window()->getLoadedParameters().at("Pcool"), 40.0);
    QCOMPARE(modelValue("Pcool"), 40.0);
    // The temperature scale waits for a running edit or the next load.
    QCOMPARE(temperatureRange(), qMakePair(1143.0, 1360.0));
    // A rejected edit now restores the new file's value.
    edit("Pcool", "abc");
    QCOMPARE(valueItem("Pcool")->text(), QString("40"));
}

void ParametersTest::configurationInfoListsTheLoadedFiles()
{
    const QString cfg = exampleFile("ramp/ramp_000000000000.cfg");
    load(cfg);
    // The path without ".cfg" (four characters); the side files are named from this.
    const QString base = cfg.left(cfg.size() - 4);
    QStringList expected = {"Configuration Files"};
    {
        // loadedFiles is shared with the simulation, so it is read under caMutex.
        SyncLocker lock(&caMutex);
        // Only the files that are there: step 0 has no lava grids.
        for (const auto &entry : loadedFiles)
            if (QFileInfo::exists(QString::fromStdString(entry.second)))
                expected << QString::fromStdString(entry.first + "|" + entry.second);
        // Strictly fewer: at least one registered file does not exist, and the title row accounts
        // for the +1.
        QVERIFY(expected.size() < static_cast<int>(loadedFiles.size()) + 1);
    }
    const QStringList rows = configurationInfo();
    // The dialog lists the existing files in the register's iteration order, as role|path.
    QCOMPARE(rows, expected);
    // The files read, in key order, whatever else the register holds.
    QStringList read;
    // Keeps only the four kinds of file the ramp configuration reads.
    for (const QString &row : rows) {
        if (row.endsWith(".cfg") || row.endsWith("_EmissionRate.txt") || row.endsWith("_Morphology.stt") ||
            row.endsWith("_Vents.stt"))
            read << row;
    }
    QCOMPARE(read, QStringList({
                       "Emission Rate File|" + base + "_EmissionRate.txt",
                       "Morphology File|" + base + "_Morphology.stt",
                       "Parameters File|" + cfg,
                       "Vents File|" + base + "_Vents.stt",
                   }));
}

int main(int argc, char **argv)
{
    // The VTK widget's surface format must be the default before QApplication is constructed.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    ParametersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "parameters_test.moc"

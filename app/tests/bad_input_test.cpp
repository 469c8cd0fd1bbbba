// Broken files chosen through the window's file dialogs: each load shows the
// window's fixed message for its file kind with the reader's precise reason.

#include "WindowHarness.h"

#include <QVTKOpenGLNativeWidget.h>

#include <QApplication>
#include <QFile>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QtTest>

using Slot = void (QORVELPROJECT::*)();
// Registers the member-function pointer type with Qt's meta-type system so that it can be a column
// of the data table and be read back with QFETCH.
Q_DECLARE_METATYPE(Slot)

namespace {

// Reads a bundled example file whole and returns its raw bytes, which the data rows copy and
// alter.
QByteArray exampleBytes(const char *relative)
{
    QFile file(exampleFile(relative));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Prefixes the ramp's step-zero base name to suffix, so ".cfg" reads "ramp/ramp_000000000000.cfg"
// and "_Vents.stt" reads the ramp's vents map.
QByteArray ramp(const char *suffix)
{
    return exampleBytes((std::string("ramp/ramp_000000000000") + suffix).c_str());
}

// The grid's first value (after the six header lines) replaced by `value`.
QByteArray withFirstValue(QByteArray grid, const QByteArray &value)
{
    // Each pass moves at to the byte just after the next newline, so after six passes it points at
    // the first character of the seventh line. The replace then swaps exactly one byte there for
    // value, e.g. a first value "0" becomes "-1" or "1.5".
    int at = 0;
    for (int line = 0; line < 6; ++line)
        at = grid.indexOf('\n', at) + 1;
    return grid.replace(at, 1, value);
}

// How far the manual chain is loaded before the broken file is chosen.
enum Stage { Nothing, Parameters, Morphology, Vents, Configuration };

} // namespace

// Each data row loads the window up to a stage, writes broken content into the scratch directory,
// chooses that file through the queued dialog answer, and checks the single reported error and the
// command states.
class BadInputTest : public QObject {
    Q_OBJECT

private:
    // A fresh harness for every test function and data row, built in init and destroyed in
    // cleanup, so no row inherits a model or errors from another.
    std::unique_ptr<WindowHarness> h;
    // Lives as long as the test object, so files of earlier rows stay on disk; each row rewrites
    // its own target with Truncate.
    QTemporaryDir scratch;

    // Brings the window to the state a broken file is chosen in, reporting any load error through
    // the harness.
    void loadUpTo(Stage stage);

private slots:
    void init() { h = std::make_unique<WindowHarness>(); }
    void cleanup() { h.reset(); }

    void showsTheFixedMessageAndTheReason_data();
    void showsTheFixedMessageAndTheReason();
};

// Configuration loads the whole ramp at once. Any other stage loads the first int(stage) links of
// the manual chain in order: Nothing (0) loads nothing, Morphology (2) loads parameters then
// morphology, Vents (3) all three.
void BadInputTest::loadUpTo(Stage stage)
{
    if (stage == Configuration) {
        h->chooseFile(exampleFile("ramp/ramp_000000000000.cfg"), &QORVELPROJECT::loadConfiguration);
        return;
    }
    // Kept in the manual chain's order, because each successful load enables the command for the
    // next file.
    const std::pair<Slot, const char *> chain[] = {
        {&QORVELPROJECT::loadParameters, ".cfg"},
        {&QORVELPROJECT::loadMorphology, "_Morphology.stt"},
        {&QORVELPROJECT::loadVents, "_Vents.stt"},
    };
    for (int i = 0; i < int(stage); ++i)
        h->chooseFile(exampleFile((std::string("ramp/ramp_000000000000") + chain[i].second).c_str()),
                      chain[i].first);
}

// Columns: the stage to load first, the slot that reads the broken file, an optional configuration
// companion to overwrite, the bytes written, the fixed message and a text the detail must contain.
void BadInputTest::showsTheFixedMessageAndTheReason_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<Slot>("slot");
    QTest::addColumn<QString>("companion"); // "" or the configuration companion replaced
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");

    // Each bundled file is read once; every row works on a copy, e.g.
    // QByteArray(cfg).replace(...), so cfg stays intact for the rows after it.
    const QByteArray cfg = ramp(".cfg");
    const QByteArray morphology = ramp("_Morphology.stt");
    const QByteArray vents = ramp("_Vents.stt");
    const QByteArray emission = ramp("_EmissionRate.txt");

    // The key is changed only in its case, so the reader must compare keys case-sensitively for
    // this row to fail.
    QTest::newRow("configuration, upper-case key")
        << int(Nothing) << Slot(&QORVELPROJECT::loadConfiguration) << QString()
        << QByteArray(cfg).replace("Pclock", "PCLOCK") << "Errors in Configuration File!"
        << "expected key \"Pclock\", found \"PCLOCK\"";
    // A companion row: a full copy of the ramp configuration is made and only its vents map is
    // overwritten, so the error comes from a file read through the configuration.
    QTest::newRow("configuration, negative vent in its vents map")
        << int(Nothing) << Slot(&QORVELPROJECT::loadConfiguration) << "_Vents.stt"
        << withFirstValue(vents, "-1") << "Errors in Configuration File!"
        << "negative value that is not the NODATA_value";
    QTest::newRow("configuration, emission file without [END]")
        << int(Nothing) << Slot(&QORVELPROJECT::loadConfiguration) << "_EmissionRate.txt"
        << QByteArray(emission).replace("[END]", "") << "Errors in Configuration File!"
        << "expected \"[END]\", found the end of the file";
    // Writes "nan" in place of the number the reason names as PTsol; a parsed value that is not
    // finite must be refused.
    QTest::newRow("parameters, nan") << int(Nothing) << Slot(&QORVELPROJECT::loadParameters) << QString()
                                     << QByteArray(cfg).replace("1143.000000", "nan")
                                     << "Errors in Parameters File!"
                                     << "expected a finite number for \"PTsol\", found \"nan\"";
    QTest::newRow("morphology, byte-order mark")
        << int(Parameters) << Slot(&QORVELPROJECT::loadMorphology) << QString() << "\xEF\xBB\xBF" + morphology
        << "Errors in Morphology File!"
        << "found \"\\xEF\\xBB\\xBFncols\"";
    // trimmed drops the final newline, lastIndexOf finds the space before the last value, and left
    // cuts there, leaving 299 of the 20 x 15 = 300 values.
    QTest::newRow("morphology, one value missing")
        << int(Parameters) << Slot(&QORVELPROJECT::loadMorphology) << QString()
        << morphology.left(morphology.trimmed().lastIndexOf(' ')) << "Errors in Morphology File!"
        << "expected 300 values (20 x 15), found 299";
    QTest::newRow("vents, fractional vent number")
        << int(Morphology) << Slot(&QORVELPROJECT::loadVents) << QString() << withFirstValue(vents, "1.5")
        << "Errors in Vents File!"
        << "expected an integer for column 0 of row 0, found \"1.5\"";
    // The Vents stage has loaded the ramp's vents map, which has no vent 9, so the emission file
    // refers to a vent that does not exist.
    QTest::newRow("emission rate, unknown vent")
        << int(Vents) << Slot(&QORVELPROJECT::loadEmissionRate) << QString()
        << QByteArray("[TIME] 60 [VENT_ID] 9 [EMISSION_RATE] 1 [END]") << "Errors in Emission Rate File!"
        << "expected the number of a vent of the vents map";
    // A real event is checked against the loaded morphology, so this row needs the whole
    // configuration; its 2 x 1 grid differs from 20 x 15.
    QTest::newRow("real event, another size")
        << int(Configuration) << Slot(&QORVELPROJECT::loadRealEvent) << QString()
        << QByteArray("ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 5\nNODATA_value -9999\n1 2\n")
        << "Errors in Real Event File!"
        << "size 2 x 1 differs from the morphology's 20 x 15";
}

void BadInputTest::showsTheFixedMessageAndTheReason()
{
    QFETCH(int, stage);
    QFETCH(Slot, slot);
    QFETCH(QString, companion);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(QString, reason);

    // Any error here would come from the good files and make the error count below meaningless, so
    // it fails with the reported text.
    loadUpTo(Stage(stage));
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    // Snapshot of the commands before the broken load, compared against after it.
    const std::set<std::string> enabled = h->enabledActions();

    // For a companion row the chosen file is the copied configuration and the companion is
    // overwritten; otherwise the content is written to bad.txt and chosen directly.
    QString chosen = scratch.filePath("bad_000000000000.cfg");
    if (!companion.isEmpty())
        copyConfiguration(exampleFile("ramp/ramp"), QDir(scratch.path()), "bad");
    else
        chosen = scratch.filePath("bad.txt");
    QFile file(companion.isEmpty() ? chosen : scratch.filePath("bad_000000000000" + companion));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    // chooseFile queues the path as the next dialog answer and runs the slot.
    h->chooseFile(chosen, slot);
    // Exactly one error: the fixed message is the part before the first '|' and the reader's
    // reason is in the part after it.
    QCOMPARE(h->errors.size(), 1);
    QCOMPARE(h->errors[0].section('|', 0, 0), message);
    QVERIFY2(h->errors[0].section('|', 1).contains(reason), qPrintable(h->errors[0]));
    // The commands stay as they were, except that a parameters load has
    // already taken Run and Save away.
    if (slot != Slot(&QORVELPROJECT::loadParameters) && slot != Slot(&QORVELPROJECT::loadConfiguration))
        QCOMPARE(describe(h->enabledActions()), describe(enabled));
}

// The default surface format is set before QApplication is created, as QVTKOpenGLNativeWidget
// requires.
int main(int argc, char **argv)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    BadInputTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "bad_input_test.moc"

// The vents editor: its two tables, the edits of the working lists, Apply and
// Cancel, and the main window's side (showing the editor, handing the lists
// to the simulation, showing and hiding the vent markers).

#include "VentsFixture.h"
#include "WindowHarness.h"

#include "app/ShowEditVentsForm.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/AbstractSubStateLayer.h"
#include "vis/LayerManager.h"
#include "vis/SubStateData.h"
#include "vis/VaDiManager.h"
#include "vis/VentMarkers.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkProperty.h>
#include <vtkXYPlotActor.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using ventsfixture::kVents;

namespace {

std::vector<EmissionRate> records()
{
    return {{2, {1, 2, 0, 1}}, {5, {3, 4}}};
}

// Builds one Vent per fixture cell, copying its column, row and id and giving it the rates of the
// record with the same id. A vent whose id has no record keeps the default rates, and if two
// records share an id, the later one wins.
std::vector<Vent> vents()
{
    std::vector<Vent> list;
    for (const auto &cell : kVents) {
        Vent vent;
        vent.col = cell.col;
        vent.row = cell.row;
        vent.id = cell.id;
        for (const EmissionRate &record : records())
            if (record.ventId == vent.id)
                vent.rates = record.rates;
        list.push_back(vent);
    }
    return list;
}

// Reads the label as space-separated tokens and takes the numbers at tokens 0, 2, 4 and 6, so the
// label must have at least seven tokens. For example, "0 Day/s 0 Hour/s 1 Minute/s 20 Second/s"
// gives 60 + 20 = 80 seconds.
int elapsedSeconds(const WindowHarness &h)
{
    // "d Day/s h Hour/s m Minute/s s Second/s"
    const QStringList parts = h.window()->getElapsedTimeLabel()->text().split(' ');
    return parts[0].toInt() * 86400 + parts[2].toInt() * 3600 + parts[4].toInt() * 60 + parts[6].toInt();
}

// Rows 0 and 1 are the two vents of id 2, row 2 the vent of id 5.
const int kRowId2 = 0;
const int kRowOther2 = 1;
const int kRowId5 = 2;

} // namespace

// Each slot below runs with a fresh editor that init() builds and cleanup() destroys. The editor
// sends its message texts to `messages` instead of showing them, so a test can check which inputs
// were refused.
class VentsEditorTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ShowEditVentsForm> form;
    QStringList messages;

    void newForm();
    void clickVentsCell(int row, int column);
    QStringList shownRates() const;
    void type(int rateRow, const QString &text);

private slots:
    void init();
    void cleanup();

    void layoutAndTexts();
    void ventsTableIsReadOnlyYetAClickSelectsTheVent();
    void showingRatesWritesTheRoundedValuesBack();
    void editOfASharedIdChangesEveryVentWithIt();
    void rateTexts_data();
    void rateTexts();
    void ratesAreReadInTheCLocaleWhateverTheDesktopLocale();
    void cancelRestoresTheAppliedLists();
    void closingKeepsUnappliedEdits();
    void indicesOutsideTheListsChangeNothing();

    void applyHandsBothListsToTheRunningModel();
    void ventsInfoAndShowHideVents();
};

// The reporter is set before any list is handed over, so no message can be lost. The form is
// filled before it is shown. Waiting for the window to be exposed lets clickVentsCell work out
// real cell rectangles and click on them.
void VentsEditorTest::newForm()
{
    form = std::make_unique<ShowEditVentsForm>();
    form->messageReporter = [this](const QString &text) { messages << text; };
    form->setVents(vents());
    form->setEmissionRates(records());
    form->fillVentsTable();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void VentsEditorTest::init()
{
    messages.clear();
    newForm();
}

void VentsEditorTest::cleanup()
{
    form.reset();
}

// Clicks the centre of the cell on the viewport, so the selection goes through the table's own
// mouse handling rather than a direct slot call. A cell that has no visible rectangle fails the
// check here.
void VentsEditorTest::clickVentsCell(int row, int column)
{
    QTableWidget *table = form->tableWidget;
    const QRect rect = table->visualItemRect(table->item(row, column));
    QVERIFY(rect.isValid());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Returns the first-column text of every row of the emission table, top to bottom. An empty table
// gives an empty list.
QStringList VentsEditorTest::shownRates() const
{
    QStringList texts;
    for (int row = 0; row < form->tableWidget_2->rowCount(); ++row)
        texts << form->tableWidget_2->item(row, 0)->text();
    return texts;
}

// Stands in for typing: it sets the item's text directly, without opening an editor on the cell.
void VentsEditorTest::type(int rateRow, const QString &text)
{
    form->tableWidget_2->item(rateRow, 0)->setText(text);
}

// The three equal sizes fix the dialog at 568 x 510. Before any click, both the selected vent row
// and the selected rate index are -1.
void VentsEditorTest::layoutAndTexts()
{
    QCOMPARE(form->objectName(), QString("showEditForm"));
    QCOMPARE(form->windowTitle(), QString("Edit Vents"));
    QCOMPARE(form->size(), QSize(568, 510));
    QCOMPARE(form->minimumSize(), QSize(568, 510));
    QCOMPARE(form->maximumSize(), QSize(568, 510));
    QVERIFY(form->windowFlags().testFlag(Qt::Tool));
    QVERIFY(form->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form->tableWidget->size(), QSize(317, 443));
    QCOMPARE(form->tableWidget_2->size(), QSize(220, 443));
    QStringList headers;
    for (int column = 0; column < 3; ++column)
        headers << form->tableWidget->horizontalHeaderItem(column)->text();
    QCOMPARE(headers, QStringList({"Id Vent", "x", "y"}));
    QCOMPARE(form->tableWidget_2->horizontalHeaderItem(0)->text(), QString("Emission Rate"));
    QCOMPARE(form->pushButtonApplyChange->text(), QString("Apply Changes"));
    QCOMPARE(form->pushButtonCancel->text(), QString("Cancel"));
    QCOMPARE(form->getSelectedVentRow(), -1);
    QCOMPARE(form->getSelectedRateIndex(), -1);
}

// Every cell of the vents table must be enabled but neither editable nor selectable. Only a click
// on the id column picks a vent. The selected rate index follows the record of the clicked vent's
// id: 0 for id 2 and 1 for id 5.
void VentsEditorTest::ventsTableIsReadOnlyYetAClickSelectsTheVent()
{
    QTableWidget *table = form->tableWidget;
    QCOMPARE(table->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(table->item(row, 0)->text(), QString::number(kVents[row].id));
        QCOMPARE(table->item(row, 1)->text(), QString::number(kVents[row].col));
        QCOMPARE(table->item(row, 2)->text(), QString::number(kVents[row].row));
        for (int column = 0; column < 3; ++column) {
            const Qt::ItemFlags flags = table->item(row, column)->flags();
            // Read-only, yet not greyed out as a disabled cell would be.
            QVERIFY(!(flags & (Qt::ItemIsEditable | Qt::ItemIsSelectable)));
            QVERIFY(flags & Qt::ItemIsEnabled);
        }
    }
    // Clicks in "x" and "y" select nothing.
    clickVentsCell(kRowId2, 1);
    clickVentsCell(kRowId2, 2);
    QCOMPARE(form->tableWidget_2->rowCount(), 0);
    QCOMPARE(form->getSelectedVentRow(), -1);

    clickVentsCell(kRowId2, 0);
    QCOMPARE(shownRates(), QStringList({"1", "2", "0", "1"}));
    QCOMPARE(form->getSelectedVentRow(), kRowId2);
    QCOMPARE(form->getSelectedRateIndex(), 0);

    clickVentsCell(kRowId5, 0);
    QCOMPARE(shownRates(), QStringList({"3", "4"}));
    QCOMPARE(form->getSelectedRateIndex(), 1);
}

void VentsEditorTest::showingRatesWritesTheRoundedValuesBack()
{
    std::vector<EmissionRate> precise = {{2, {1.23456789, 0.000123456789}}, {5, {3}}};
    form->setEmissionRates(precise);
    clickVentsCell(kRowId2, 0);
    QCOMPARE(shownRates(), QStringList({"1.23457", "0.000123457"}));
    QVERIFY2(messages.isEmpty(), "a value as shown is never refused");
    form->applyChange();
    const std::vector<double> expected = {1.23457, 0.000123457};
    QCOMPARE(form->getAppliedRates()[0].rates, expected);
    QCOMPARE(form->getAppliedVents()[kRowId2].rates, expected);
    QCOMPARE(form->getAppliedVents()[kRowOther2].rates, expected);
}

// Typing 7.5 into rate 1 of id 2 changes record 0 and both vents with that id to {1, 7.5, 0, 1}.
// The id-5 vent keeps {3, 4}, and the applied lists still hold the fixture rates.
void VentsEditorTest::editOfASharedIdChangesEveryVentWithIt()
{
    clickVentsCell(kRowId2, 0);
    type(1, "7.5");
    const std::vector<double> edited = {1, 7.5, 0, 1};
    const std::vector<Vent> working = form->editedVents();
    QCOMPARE(form->editedEmissionRates()[0].rates, edited);
    QCOMPARE(working[kRowId2].rates, edited);
    QCOMPARE(working[kRowOther2].rates, edited);
    QCOMPARE(working[kRowId5].rates, std::vector<double>({3, 4}));
    // Nothing is committed before Apply.
    QCOMPARE(form->getAppliedRates()[0].rates, records()[0].rates);
    QCOMPARE(form->getAppliedVents()[kRowOther2].rates, records()[0].rates);
    QVERIFY(messages.isEmpty());
}

// Each row gives the typed text, the value that ends up stored, the text the cell then shows, and
// whether the single error message is expected. Refused texts put back the previous value of rate
// 1 of id 2, which is 2. An empty text is stored as 0 but stays empty in the cell. Of the two
// seven-decimal texts, only the one written as the table would show it is accepted.
void VentsEditorTest::rateTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");
    QTest::newRow("number") << "2.25" << 2.25 << "2.25" << false;
    QTest::newRow("exponent") << "1e3" << 1000.0 << "1e3" << false;
    QTest::newRow("empty is 0") << "" << 0.0 << "" << false;
    QTest::newRow("above the top") << "600000" << 600000.0 << "600000" << false;
    QTest::newRow("letters") << "abc" << 2.0 << "2" << true;
    QTest::newRow("minus") << "-1" << 2.0 << "2" << true;
    QTest::newRow("seven decimals") << "0.1234567" << 2.0 << "2" << true;
    QTest::newRow("small, as shown") << "0.0123457" << 0.0123457 << "0.0123457" << false;
}

// The typed text goes into rate 1 of the vent of id 2. The stored value is checked in the record
// and also in the other vent of id 2, which shows that even refused inputs are propagated
// consistently.
void VentsEditorTest::rateTexts()
{
    QFETCH(QString, text);
    QFETCH(double, stored);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    clickVentsCell(kRowId2, 0);
    type(1, text);
    QCOMPARE(form->editedEmissionRates()[0].rates[1], stored);
    QCOMPARE(form->editedVents()[kRowOther2].rates[1], stored);
    QCOMPARE(form->tableWidget_2->item(1, 0)->text(), shown);
    QCOMPARE(messages, refused ? QStringList{"Error! Invalid value!"} : QStringList());
}

// The default locale is switched to German only while a new form is built, and it is put back at
// once so later tests are unaffected. The form must still read rates with a decimal point: "2,5"
// is refused and the cell reverts to "1", "2.5" is read as 2.5, and "1.000" is read as 1, not one
// thousand.
void VentsEditorTest::ratesAreReadInTheCLocaleWhateverTheDesktopLocale()
{
    // A desktop with a decimal comma: "2,5" must not be taken as 0 or 25.
    const QLocale desktop;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    newForm();
    QLocale::setDefault(desktop);

    clickVentsCell(kRowId2, 0);
    type(0, "2,5");
    QCOMPARE(messages, QStringList{"Error! Invalid value!"});
    QCOMPARE(form->editedEmissionRates()[0].rates[0], 1.0);
    QCOMPARE(form->tableWidget_2->item(0, 0)->text(), QString("1"));
    type(0, "2.5");
    QCOMPARE(form->editedEmissionRates()[0].rates[0], 2.5);
    type(0, "1.000");
    QCOMPARE(form->editedEmissionRates()[0].rates[0], 1.0);
}

// Cancel puts the edited lists back to the applied ones and empties the emission table. It also
// keeps the dialog open, emits no modified signal and keeps the selected vent row. Apply emits
// modified once, and from then on the applied value 9 is what reset() returns to.
void VentsEditorTest::cancelRestoresTheAppliedLists()
{
    QSignalSpy modified(form.get(), &ShowEditVentsForm::modified);
    clickVentsCell(kRowId2, 0);
    type(0, "9");
    QTest::mouseClick(form->pushButtonCancel, Qt::LeftButton);
    QCOMPARE(form->editedEmissionRates()[0].rates, records()[0].rates);
    QCOMPARE(form->editedVents()[kRowOther2].rates, records()[0].rates);
    QCOMPARE(form->tableWidget_2->rowCount(), 0);
    QCOMPARE(form->tableWidget->rowCount(), 3);
    QVERIFY(form->isVisible());
    QCOMPARE(modified.count(), 0);
    QCOMPARE(form->getSelectedVentRow(), kRowId2);
    clickVentsCell(kRowId2, 0);
    QCOMPARE(shownRates(), QStringList({"1", "2", "0", "1"}));

    // Applied edits are what Cancel goes back to.
    type(0, "9");
    QTest::mouseClick(form->pushButtonApplyChange, Qt::LeftButton);
    QCOMPARE(modified.count(), 1);
    type(0, "4");
    form->reset();
    QCOMPARE(form->editedEmissionRates()[0].rates[0], 9.0);
    QCOMPARE(form->editedVents()[kRowOther2].rates[0], 9.0);
}

// Closing emits closeWindow once and only hides the form, so the working lists survive. The vents
// table is refilled before the form is shown again, and the unapplied 6 is still shown for rate 3.
void VentsEditorTest::closingKeepsUnappliedEdits()
{
    QSignalSpy closed(form.get(), &ShowEditVentsForm::closeWindow);
    clickVentsCell(kRowId2, 0);
    type(3, "6");
    form->close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(form->isHidden());
    form->fillVentsTable();
    form->show();
    QCOMPARE(form->tableWidget->rowCount(), 3);
    clickVentsCell(kRowId2, 0);
    QCOMPARE(shownRates(), QStringList({"1", "2", "0", "6"}));
}

// The checks show that propagateRate takes a record index, a rate index, a vent row and a value. A
// record index of -1 or 2, or a rate index of 4 or -1, leaves both working lists unchanged.
void VentsEditorTest::indicesOutsideTheListsChangeNothing()
{
    const std::vector<Vent> ventsBefore = form->editedVents();
    const std::vector<EmissionRate> ratesBefore = form->editedEmissionRates();
    form->propagateRate(-1, 0, 0, 9);
    form->propagateRate(2, 0, 0, 9);
    form->propagateRate(0, 4, 1, 9);
    form->propagateRate(0, -1, 99, 9);
    QCOMPARE(form->editedEmissionRates()[0].rates, ratesBefore[0].rates);
    QCOMPARE(form->editedEmissionRates()[1].rates, ratesBefore[1].rates);
    for (std::size_t v = 0; v < ventsBefore.size(); ++v)
        QCOMPARE(form->editedVents()[v].rates, ventsBefore[v].rates);

    // A vent row naming a vent of another id leaves that vent alone; the
    // vents of the record's id still follow it.
    form->propagateRate(0, 0, kRowId5, 8);
    QCOMPARE(form->editedVents()[kRowId5].rates, std::vector<double>({3, 4}));
    QCOMPARE(form->editedVents()[kRowOther2].rates, std::vector<double>({8, 2, 0, 1}));

    // The emission table still shows vent 5's two rates when shorter lists
    // arrive: its edits touch nothing, and a refused text has no value to
    // restore.
    clickVentsCell(kRowId5, 0);
    // After these calls only one vent and one record remain, yet the table still shows vent 5's
    // rows. Typing into row 1 changes nothing, and the refused "abc" leaves row 0 empty, because
    // there is no stored value to restore.
    form->setVents({vents()[kRowId2]});
    form->setEmissionRates({{2, {1}}});
    type(1, "7");
    type(0, "abc");
    QCOMPARE(form->tableWidget_2->item(0, 0)->text(), QString());
    QCOMPARE(messages, QStringList{"Error! Invalid value!"});
    QCOMPARE(form->editedEmissionRates().size(), std::size_t(1));
    QCOMPARE(form->editedEmissionRates()[0].rates, std::vector<double>({1}));
    QCOMPARE(form->editedVents()[0].rates, std::vector<double>({1, 2, 0, 1}));
}

// Runs against a loaded three-vent configuration, with the editor opened the way the main window
// opens it. Zeroing the rows for id 2 and id 5 is enough to cover row 1, which shares id 2 and
// follows the edit.
void VentsEditorTest::applyHandsBothListsToTheRunningModel()
{
    form.reset();
    QTemporaryDir scratch;
    WindowHarness h;
    h.chooseFile(ventsfixture::writeThreeVentConfiguration(QDir(scratch.path())),
                 &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h.errors.isEmpty(), qPrintable(h.errors.join('\n')));
    h.fastRefresh();
    ShowEditVentsForm *editor = h.window()->getVentsForm();
    editor->messageReporter = [this](const QString &text) { messages << text; };
    h.window()->showVentsInfo();
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->tableWidget->rowCount(), 3);

    // Silence every vent, then run: no lava appears.
    for (int row : {kRowId2, kRowId5}) {
        editor->ventClicked(editor->tableWidget->item(row, 0));
        for (int rate = 0; rate < editor->tableWidget_2->rowCount(); ++rate)
            editor->tableWidget_2->item(rate, 0)->setText("0");
    }
    QTest::mouseClick(editor->pushButtonApplyChange, Qt::LeftButton);
    SimThread *thread = h.window()->simulation();
    {
        // Reads the simulation thread's lists while holding caMutex. After Apply, every vent and
        // every record must hold zeros, four of them for id 2 and two for id 5.
        SyncLocker lock(&caMutex);
        QCOMPARE(thread->getVents().size(), std::size_t(3));
        for (const Vent &vent : thread->getVents())
            QCOMPARE(vent.rates, std::vector<double>(vent.id == 2 ? 4 : 2, 0.0));
        for (const EmissionRate &record : thread->getEmissionRates())
            QCOMPARE(record.rates, std::vector<double>(record.ventId == 2 ? 4 : 2, 0.0));
    }

    // Slow enough that the run is still within vent 2's four minutes of
    // emission when the second edit arrives.
    thread->setRefreshPause(50);
    h.window()->runSimulation();
    // Waits up to 20 s of real time for 20 simulated seconds to pass. With every rate at zero, the
    // lava thickness maximum must still be 0.
    QTRY_VERIFY_WITH_TIMEOUT(elapsedSeconds(h) >= 20, 20000);
    AbstractSubStateLayer *thickness =
        h.window()->getVaDiManager()->getLayerManager()->getLayer("Lava Thickness");
    QCOMPARE(thickness->getData()->getMaximum(), 0.0);

    // Applied while running, the new rates reach the next steps.
    editor->ventClicked(editor->tableWidget->item(kRowId2, 0));
    for (int rate = 0; rate < 4; ++rate)
        editor->tableWidget_2->item(rate, 0)->setText("50");
    editor->applyChange();
    // If more than 240 simulated seconds had passed, a later rise in thickness would no longer
    // show that the new rates took effect. Applying must also not pause the running thread.
    QVERIFY2(elapsedSeconds(h) < 240, "the edit came after the emission ended");
    QVERIFY(!thread->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(thickness->getData()->getMaximum() > 0, 20000);
    QVERIFY(messages.isEmpty());
}

// Uses the window's own editor, which starts hidden and has no parent. Triggering the Vents Info
// action shows the three applied vents with nothing selected in the emission table.
void VentsEditorTest::ventsInfoAndShowHideVents()
{
    form.reset();
    QTemporaryDir scratch;
    WindowHarness h;
    h.chooseFile(ventsfixture::writeThreeVentConfiguration(QDir(scratch.path())),
                 &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h.errors.isEmpty(), qPrintable(h.errors.join('\n')));

    // The Vents Info command shows the applied vents, leaving the rates as they were.
    ShowEditVentsForm *editor = h.window()->getVentsForm();
    QVERIFY(editor->isHidden());
    QVERIFY(!editor->parent());
    h.ui()->actionVents_Info->trigger();
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->tableWidget->rowCount(), 3);
    QCOMPARE(editor->tableWidget_2->rowCount(), 0);

    QAction *action = h.ui()->actionShowVents;
    VentMarkers *markers = h.window()->getVentMarkers();
    QVERIFY(action->isEnabled());
    // Returns true only if every cone and every triangle has an opacity of exactly 1.0. With no
    // markers at all it also returns true.
    const auto shown = [markers] {
        // The markers are hidden by making them transparent.
        for (const auto &cone : markers->getCones())
            if (cone->GetProperty()->GetOpacity() != 1.0)
                return false;
        for (const auto &triangle : markers->getTriangles())
            if (triangle->GetProperty()->GetOpacity() != 1.0)
                return false;
        return true;
    };
    QVERIFY(shown());
    // The first trigger hides the markers by setting their opacity to 0 and relabels the action
    // "Show Vents". The second trigger makes every marker opaque again and restores "Hide Vents",
    // in both the text and the icon text.
    action->trigger();
    QVERIFY(!markers->isVisible());
    QCOMPARE(markers->getCones()[0]->GetProperty()->GetOpacity(), 0.0);
    QCOMPARE(action->text(), QString("Show Vents\nPlaceholder"));
    QCOMPARE(action->iconText(), QString("Show Vents\nPlaceholder"));
    action->trigger();
    QVERIFY(shown());
    QCOMPARE(action->text(), QString("Hide Vents\nPlaceholder"));
    QCOMPARE(action->iconText(), QString("Hide Vents\nPlaceholder"));
}

int main(int argc, char **argv)
{
    // The VTK widget's surface format has to be the default before the QApplication is created.
    // qExec then runs every private slot, with init() and cleanup() around each one.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    VentsEditorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "vents_test.moc"

// The parameters table of the left dock, the load of a new parameters file
// into the running model, and the list of the configuration's files.

#include "app/QORVELPROJECT.h"

#include "app/GuiNumbers.h"
#include "app/QorvelProjectForm.h"
#include "core/AsciiGrid.h"
#include "core/ParameterTable.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/Scene.h"

#include <QDialog>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>
#include <string>

namespace {

// Why the physics cannot use a BINGHAM value ("substep_factor must lie in
// (0, 1]"), or "". Its parameters file refuses the same values; the keys of
// every file keep the validator's check alone, as they always have.
QString binghamRangeProblem(const QString &name, double value)
{
    const ModelParameter *parameter = findParameter(name.toStdString());
    if (!parameter || parameter->scope != ParameterScope::Bingham)
        return QString();
    return QString::fromStdString(parameterRangeProblem(parameter->key, value));
}

} // namespace

// The loops below clear the old rows and columns, then the table is rebuilt with one row per entry
// of loadedParameters: column 0 holds the name and column 1 the value.
void QORVELPROJECT::fillParametersTable(int nameWidth, int valueWidth)
{
    QTableWidget *table = ui->propertyTableWidget;
    for (int row = table->rowCount() - 1; row >= 0; --row)
        table->removeRow(row);
    // Rows are removed from the last index down, so each index stays valid while earlier ones are
    // removed.
    for (int column = table->columnCount(); column >= 0; --column)
        table->removeColumn(column);
    table->insertColumn(0);
    table->insertColumn(1);
    table->setColumnWidth(0, nameWidth);
    table->setColumnWidth(1, valueWidth);
    int row = 0;
    for (const auto &entry : loadedParameters) {
        auto *name = new QTableWidgetItem(QString::fromStdString(entry.first));
        // With only ItemIsEnabled the name cell cannot be edited or selected, so edits that reach
        // itemChanged come from the value column.
        name->setFlags(Qt::ItemIsEnabled);
        auto *value = new QTableWidgetItem(guiNumberText(entry.second));
        table->insertRow(row);
        table->setItem(row, 0, name);
        // Placing the value reports it as changed: the thread receives the
        // value as shown, and answers a Pclock with the refresh range.
        table->setItem(row, 1, value);
        ++row;
    }
}

void QORVELPROJECT::on_propertyTableWidget_itemChanged(QTableWidgetItem *item)
{
    // Changes to the name column, changes to other tables, and edits made before a simulation
    // thread exists are all ignored.
    if (!item || item->tableWidget() != ui->propertyTableWidget || item->column() < 1 || !simThread)
        return;
    QTableWidgetItem *nameItem = ui->propertyTableWidget->item(item->row(), 0);
    if (!nameItem)
        return;
    const QString name = nameItem->text();
    const QString text = item->text();
    const double value = guiNumberValue(text);
    // Validation has two stages. The validator judges the text first, and only text it accepts
    // gets the Bingham range check. Refused text therefore leaves problem empty, and the error
    // then shows no detail.
    const bool refusedText = isRefusedNumberText(*parameterValidator, text);
    const QString problem = refusedText ? QString() : binghamRangeProblem(name, value);
    const bool valid = !refusedText && problem.isEmpty();

    // A paused thread takes the value directly and stays paused, because the user or a command
    // holds the pause.
    if (valid && simThread->isPaused()) {
        simThread->setParameter(name, value);
        return;
    }
    if (valid) {
        // A running thread is paused around the change so that the value lands between steps. The
        // accepted value is then recorded in editedParameters, and the thread is resumed and
        // woken.
        simThread->setPaused(true);
        simThread->setParameter(name, value);
        editedParameters[name.toStdString()] = value;
        // The two temperatures bound the scene's colour range. A change to either recomputes that
        // range from both recorded values under caMutex, and the view is redrawn only after the
        // thread runs again.
        const bool temperature =
            vaDiManager && (name == QLatin1String(parameter::kSolidificationTemperature) ||
                            name == QLatin1String(parameter::kVentTemperature));
        if (temperature) {
            SyncLocker lock(&caMutex);
            scene::setTemperatureRange(*vaDiManager, editedParameters[parameter::kSolidificationTemperature],
                                       editedParameters[parameter::kVentTemperature]);
        }
        simThread->setPaused(false);
        wakePausedSimulation();
        if (temperature)
            renderMainView();
        return;
    }
    // A refused entry puts back the last accepted value for this name, or an empty cell when none
    // was recorded.
    const auto previous = editedParameters.find(name.toStdString());
    item->setText(previous != editedParameters.end() ? guiNumberText(previous->second) : QString());
    const QString message = tr("Error! Invalid value for parameter\n") + name;
    // When errorReporter is set, it replaces the modal message box.
    if (errorReporter) {
        errorReporter(message, problem);
        return;
    }
    QMessageBox box(nullptr);
    box.setText(message);
    box.setInformativeText(problem);
    box.exec();
}

void QORVELPROJECT::on_toolButtonLoadNewParameters_clicked()
{
    if (!simThread)
        return;
    pauseForCommand();
    const QString path = askOpenFileName(tr("Load Parameters"), tr("CFG Files (*.cfg)"));
    // A cancelled dialog gives an empty path, and nothing more happens.
    if (path.isEmpty())
        return;
    if (simThread->loadNewParameters(path)) {
        {
            SyncLocker lock(&caMutex);
            // The new values are read under caMutex. editedParameters is then reset to them, so
            // later refusals restore the new file's values rather than the old ones.
            loadedParameters = simThread->getParameters();
        }
        editedParameters = loadedParameters;
        fillParametersTable(180, 140);
    } else {
        // On failure the table and both maps keep the previous values.
        showError(tr("Errors in Parameters File!"), simThread->lastError());
    }
}

void QORVELPROJECT::on_actionConfigurationInfo_triggered()
{
    std::map<std::string, std::string> files;
    {
        SyncLocker lock(&caMutex);
        // The map is copied under caMutex so that the dialog can be built and run without holding
        // the lock.
        files = loadedFiles;
    }
    if (files.empty())
        return;
    QDialog dialog(nullptr);
    auto *layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new QTableWidget(0, 2, &dialog);
    table->horizontalHeader()->hide();
    int row = 0;
    for (const auto &entry : files) {
        // A configuration of step 0 names lava grids that were never
        // written: only files there are listed.
        if (!QFileInfo::exists(QString::fromLocal8Bit(entry.second.c_str())))
            continue;
        table->insertRow(row);
        auto *role = new QTableWidgetItem(QString::fromStdString(entry.first));
        auto *path = new QTableWidgetItem(QString::fromLocal8Bit(entry.second.c_str()));
        role->setFlags(Qt::ItemIsEnabled);
        path->setFlags(Qt::ItemIsEnabled);
        table->setItem(row, 0, role);
        table->setItem(row, 1, path);
        ++row;
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The sizes below are read before the dialog is first laid out.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    layout->addWidget(table);
    // The width is the sum of both column widths plus a 23-pixel margin. The height is one pixel
    // more than row 0 for each row: for example, 3 rows of 30 pixels give 93. With no rows the
    // height is 0.
    dialog.setFixedSize(table->columnWidth(1) + table->columnWidth(0) + 23,
                        (table->rowHeight(0) + 1) * table->rowCount());
    dialog.setLayout(layout);
    dialog.setWindowTitle(tr("Configuration Files"));
    layout->activate();
    dialog.adjustSize();
    dialog.exec();
}

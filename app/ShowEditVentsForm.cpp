/*
 * Runs the vents editor window: a table of vent ids and grid cells beside a table of emission
 * rates for the vent picked. The form holds two copies of the vent list and of the rate records.
 * setVents and setEmissionRates load both copies, edits change only the working copies, Apply
 * Changes copies working over applied and emits modified, and Cancel copies applied back and
 * rebuilds the tables. Clicking an id cell selects a rate record, and each accepted rate edit is
 * written into that record and into the rates of every vent sharing its id. Closing the window
 * emits closeWindow.
 */
#include "app/ShowEditVentsForm.h"

#include "app/GuiNumbers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>

namespace {

// True when index is a valid position in a container of size elements. The sign test runs first,
// so a negative int is never cast to a huge size_t. Example: inside(-1, 3) and inside(3, 3) are
// false, while inside(2, 3) is true.
bool inside(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

} // namespace

// The validator accepts 0 to 500000 with up to 6 decimals. It has no Qt parent and is owned by the
// unique_ptr, so it lives as long as the form.
ShowEditVentsForm::ShowEditVentsForm(QWidget *parent)
    : QWidget(parent), rateValidator(std::make_unique<QDoubleValidator>(0, 500000, 6, nullptr))
{
    useGuiNumberLocale(*rateValidator);
    setupUi();
    // Shown as a tool window with a title bar and only a close button.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    connect(pushButtonApplyChange, &QPushButton::clicked, this, &ShowEditVentsForm::applyChange);
    connect(pushButtonCancel, &QPushButton::clicked, this, &ShowEditVentsForm::reset);
    connect(tableWidget, &QTableWidget::itemClicked, this, &ShowEditVentsForm::ventClicked);
    connect(tableWidget_2, &QTableWidget::itemChanged, this, &ShowEditVentsForm::emissionChanged);
}

ShowEditVentsForm::~ShowEditVentsForm()
{
    for (int row = tableWidget->rowCount() - 1; row >= 0; --row)
        tableWidget->removeRow(row);
    clearRatesTable();
}

// Equal minimum and maximum sizes fix the form at 568 x 510; the two fixed-size tables fill that
// width.
void ShowEditVentsForm::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("showEditForm"));
    resize(568, 510);
    setMinimumSize(QSize(568, 510));
    setMaximumSize(QSize(568, 510));

    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));

    tableWidget = new QTableWidget(this);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    // Header items are created here because retranslateUi sets their texts through
    // horizontalHeaderItem, which returns nothing for a column without one.
    tableWidget->setColumnCount(3);
    for (int column = 0; column < 3; ++column)
        tableWidget->setHorizontalHeaderItem(column, new QTableWidgetItem());
    tableWidget->setFixedSize(317, 443);
    tableWidget->setAlternatingRowColors(true);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->horizontalHeader()->setStretchLastSection(true);
    tableWidget->verticalHeader()->setStretchLastSection(false);
    horizontalLayout_2->addWidget(tableWidget);

    tableWidget_2 = new QTableWidget(this);
    tableWidget_2->setObjectName(QStringLiteral("tableWidget_2"));
    tableWidget_2->setColumnCount(1);
    tableWidget_2->setHorizontalHeaderItem(0, new QTableWidgetItem());
    tableWidget_2->setFixedSize(220, 443);
    tableWidget_2->setAlternatingRowColors(true);
    tableWidget_2->horizontalHeader()->setDefaultSectionSize(100);
    tableWidget_2->horizontalHeader()->setMinimumSectionSize(34);
    tableWidget_2->horizontalHeader()->setStretchLastSection(true);
    tableWidget_2->verticalHeader()->setDefaultSectionSize(30);
    tableWidget_2->verticalHeader()->setStretchLastSection(false);
    horizontalLayout_2->addWidget(tableWidget_2);
    gridLayout->addLayout(horizontalLayout_2, 0, 0, 1, 1);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // Three expanding spacers share the free width around the two buttons, so the buttons sit
    // centred with gaps between them.
    const auto spacer = [] { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); };
    horizontalLayout->addItem(spacer());
    pushButtonApplyChange = new QPushButton(this);
    pushButtonApplyChange->setObjectName(QStringLiteral("pushButtonApplyChange"));
    horizontalLayout->addWidget(pushButtonApplyChange);
    horizontalLayout->addItem(spacer());
    pushButtonCancel = new QPushButton(this);
    pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    horizontalLayout->addWidget(pushButtonCancel);
    horizontalLayout->addItem(spacer());
    gridLayout->addLayout(horizontalLayout, 1, 0, 1, 1);

    retranslateUi();
    QMetaObject::connectSlotsByName(this);
}

void ShowEditVentsForm::retranslateUi()
{
    const auto translated = [](const char *text) {
        // The context matches the form's default object name, and the translation files must use
        // it.
        return QCoreApplication::translate("showEditForm", text);
    };
    setWindowTitle(translated("Edit Vents"));
    tableWidget->horizontalHeaderItem(0)->setText(translated("Id Vent"));
    tableWidget->horizontalHeaderItem(1)->setText(translated("x"));
    tableWidget->horizontalHeaderItem(2)->setText(translated("y"));
    // Grid positions, not map coordinates as the DEM import takes them.
    tableWidget->horizontalHeaderItem(1)->setToolTip(
        translated("Column of the vent's cell, 0 on the west edge"));
    tableWidget->horizontalHeaderItem(2)->setToolTip(
        translated("Row of the vent's cell, 0 on the north edge"));
    tableWidget_2->horizontalHeaderItem(0)->setText(translated("Emission Rate"));
    pushButtonApplyChange->setText(translated("Apply Changes"));
    pushButtonCancel->setText(translated("Cancel"));
}

// Loads both copies, so Cancel returns to this list. The tables are not refreshed here;
// fillVentsTable does that.
void ShowEditVentsForm::setVents(const std::vector<Vent> &list)
{
    workingVents = list;
    appliedVents = workingVents;
}

void ShowEditVentsForm::setEmissionRates(const std::vector<EmissionRate> &list)
{
    workingRates = list;
    appliedRates = workingRates;
}

// Lists the applied vents one row per vent in list order, after removing the old rows from the
// bottom up. No code reorders the vent lists, so a row number is also the vent's index in
// workingVents, which is how propagateRate finds the clicked vent.
void ShowEditVentsForm::fillVentsTable()
{
    for (int row = tableWidget->rowCount() - 1; row >= 0; --row)
        tableWidget->removeRow(row);
    int row = 0;
    for (const Vent &vent : appliedVents) {
        QTableWidgetItem *cells[3] = {new QTableWidgetItem(QString::number(vent.id)),
                                      new QTableWidgetItem(QString::number(vent.col)),
                                      new QTableWidgetItem(QString::number(vent.row))};
        tableWidget->insertRow(row);
        for (int column = 0; column < 3; ++column) {
            // Read-only and not selectable, but enabled: a disabled cell would
            // look greyed out and swallow the click that selects the vent.
            cells[column]->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            tableWidget->setItem(row, column, cells[column]);
        }
        ++row;
    }
}

void ShowEditVentsForm::clearRatesTable()
{
    for (int row = tableWidget_2->rowCount() - 1; row >= 0; --row)
        tableWidget_2->removeRow(row);
}

// Only a click on an id cell selects. The id text is parsed as decimal, the clicked row becomes
// selectedVentRow, and the rates table is rebuilt from each working rate record with that id. With
// several records of one id, each inserts its cells from row 0, so the last record's rates end up
// on top and selectedRateIndex names that last record.
void ShowEditVentsForm::ventClicked(QTableWidgetItem *item)
{
    if (!item || item->tableWidget() != tableWidget || item->column() != 0)
        return;
    const int id = item->text().toInt(nullptr, 10);
    selectedVentRow = item->row();
    tableWidget_2->setColumnWidth(0, 200);
    clearRatesTable();
    for (std::size_t b = 0; b < workingRates.size(); ++b) {
        if (workingRates[b].ventId != id)
            continue;
        selectedRateIndex = static_cast<int>(b);
        // Copied: placing a cell passes its value back through emissionChanged.
        const std::vector<double> rates = workingRates[b].rates;
        // Each placed cell comes back through emissionChanged with selectedRateIndex already set.
        // When its text is accepted, the stored rate is replaced by the value parsed from that
        // text.
        for (std::size_t j = 0; j < rates.size(); ++j) {
            auto *cell = new QTableWidgetItem(guiNumberText(rates[j]));
            const int row = static_cast<int>(j);
            tableWidget_2->insertRow(row);
            tableWidget_2->setItem(row, 0, cell);
        }
    }
}

// Refused text puts back the stored working rate for that cell and reports the error. Accepted
// text is parsed and handed to propagateRate with the selected record and vent row, unless no
// record has been selected yet, which is shown by a negative index.
void ShowEditVentsForm::emissionChanged(QTableWidgetItem *item)
{
    if (!item || item->tableWidget() != tableWidget_2)
        return;
    const QString text = item->text();
    if (isRefusedNumberText(*rateValidator, text)) {
        // The table may still show rates of lists handed over since: without a
        // stored value the cell is emptied, which changes no rate.
        QString stored;
        if (inside(selectedRateIndex, workingRates.size())) {
            const std::vector<double> &rates =
                workingRates[static_cast<std::size_t>(selectedRateIndex)].rates;
            if (inside(item->row(), rates.size()))
                stored = guiNumberText(rates[static_cast<std::size_t>(item->row())]);
        }
        item->setText(stored);
        showMessage(tr("Error! Invalid value!"));
        return;
    }
    if (selectedRateIndex < 0)
        return;
    propagateRate(selectedRateIndex, item->row(), selectedVentRow, guiNumberValue(text));
}

// Writes value into the record's rate slot when rateIndex is in range, then copies a rate list
// onto the vents of the same id: first the clicked vent row, if it still holds that id, then every
// other vent with that id. source is the last record with the id, which is the record ventClicked
// selects, so the edited list is the one copied.
void ShowEditVentsForm::propagateRate(int recordIndex, int rateIndex, int ventRow, double value)
{
    if (!inside(recordIndex, workingRates.size()))
        return;
    EmissionRate &record = workingRates[static_cast<std::size_t>(recordIndex)];
    if (inside(rateIndex, record.rates.size()))
        record.rates[static_cast<std::size_t>(rateIndex)] = value;
    const int32_t id = record.ventId;

    const EmissionRate *source = &record;
    for (const EmissionRate &candidate : workingRates) {
        if (candidate.ventId == id)
            source = &candidate;
    }
    // A vent row from a table built before new lists were handed over may
    // name a vent of another id: that vent keeps the rates of its own id.
    if (inside(ventRow, workingVents.size())) {
        Vent &vent = workingVents[static_cast<std::size_t>(ventRow)];
        if (vent.id == id)
            vent.rates = source->rates;
    }
    for (std::size_t v = 0; v < workingVents.size(); ++v) {
        if (static_cast<int>(v) != ventRow && workingVents[v].id == id)
            workingVents[v].rates = source->rates;
    }
}

// The applied lists are replaced before the signal, so slots run by modified find them already
// updated.
void ShowEditVentsForm::applyChange()
{
    appliedRates = workingRates;
    appliedVents = workingVents;
    emit modified();
}

// Drops unapplied edits. The rates table is cleared because its cells may show discarded values,
// and it stays empty until a vent id is clicked again.
void ShowEditVentsForm::reset()
{
    workingRates = appliedRates;
    workingVents = appliedVents;
    clearRatesTable();
    fillVentsTable();
}

// Errors go to messageReporter when one is set. Otherwise they go to a modal message box with no
// parent, which blocks until it is dismissed.
void ShowEditVentsForm::showMessage(const QString &text)
{
    if (messageReporter) {
        messageReporter(text);
        return;
    }
    QMessageBox box(nullptr);
    box.setText(text);
    box.exec();
}

// closeWindow is emitted before the base handler, which accepts the event and lets the window
// close.
void ShowEditVentsForm::closeEvent(QCloseEvent *event)
{
    emit closeWindow();
    QWidget::closeEvent(event);
}

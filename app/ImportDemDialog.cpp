/*
 * Gathers the answers for a DEM import and checks they can be read before the dialog closes. The
 * constructor lays out the fields and connects the browse buttons and the Import button. Import
 * goes through checkAndAccept, which runs options and accepts only when it succeeds. options reads
 * the fields in turn, hands the vent text to parseVentLines and turns the duration from hours into
 * seconds. Because options only reads the widgets, calling it again after the dialog is accepted
 * gives the same result.
 */
#include "app/ImportDemDialog.h"

#include "core/NumberText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Coordinates are typed as in the command line, with a point for decimals,
// whatever the desktop's locale.
bool parseNumber(const QString &text, double &value)
{
    // Surrounding spaces are dropped before parseDecimal judges the text; its verdict is the
    // result.
    return parseDecimal(text.trimmed().toStdString(), value);
}

// A single form row: the edit takes all spare width and the button keeps its natural size. Zero
// margins keep the row aligned with the other fields.
QWidget *withButton(QLineEdit *edit, QPushButton *button)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

bool parseVentLines(const QString &text, std::vector<gis::VentCoordinate> &vents, QString &problem)
{
    // Cleared first, so after a failure the list holds only the vents read before the bad line.
    vents.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // Fields are split on runs of commas, semicolons and whitespace, so "1, 500.5, 4200",
        // "1;500.5;4200" and "1 500.5 4200" all read alike.
        const QStringList fields =
            line.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
        double numbers[3] = {0, 0, 0};
        // Only two or three fields are accepted, and every one must parse. The loop stops at the
        // first field that does not.
        bool ok = fields.size() == 2 || fields.size() == 3;
        for (int f = 0; ok && f < fields.size(); ++f)
            ok = parseNumber(fields[f], numbers[f]);
        gis::VentCoordinate vent;
        if (ok && fields.size() == 3) {
            // An explicit id must be a whole number from 1 up to the largest int, so "0, 5, 5" and
            // "2.5, 5, 5" are refused.
            ok = numbers[0] >= 1 && numbers[0] <= 2147483647 && numbers[0] == double(int(numbers[0]));
            vent.id = int(numbers[0]);
            vent.x = numbers[1];
            vent.y = numbers[2];
        } else if (ok) {
            // A default id counts the vents already read, whether their ids were given or not.
            // Example: "7, 1, 2" then "3, 4" gives ids 7 and 2.
            vent.id = int(vents.size()) + 1;
            vent.x = numbers[0];
            vent.y = numbers[1];
        }
        if (!ok) {
            // i + 1 counts blank lines too, so the number matches the line as it stands in the
            // text box.
            problem = QObject::tr("Vent line %1 is not \"X, Y\" or \"ID, X, Y\": %2").arg(i + 1).arg(line);
            return false;
        }
        vents.push_back(vent);
    }
    // Text that is empty or only blank lines is refused.
    if (vents.empty()) {
        problem = QObject::tr("Give at least one vent, one \"X, Y\" per line.");
        return false;
    }
    return true;
}

ImportDemDialog::ImportDemDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("importDemDialog"));
    setWindowTitle(tr("Import DEM"));
    // Wide enough for full paths and the hints in the empty fields.
    setMinimumWidth(fontMetrics().averageCharWidth() * 80);

    demEdit = new QLineEdit;
    demEdit->setObjectName(QStringLiteral("demEdit"));
    auto *demButton = new QPushButton(tr("Browse..."));
    outEdit = new QLineEdit;
    outEdit->setObjectName(QStringLiteral("outEdit"));
    outEdit->setPlaceholderText(tr("folder/name of the new configuration"));
    auto *outButton = new QPushButton(tr("Browse..."));

    ventsEdit = new QPlainTextEdit;
    ventsEdit->setObjectName(QStringLiteral("ventsEdit"));
    ventsEdit->setPlaceholderText(tr("One vent per line: X, Y  or  ID, X, Y"));
    // Five lines tall whatever the content; a longer list scrolls inside the box.
    ventsEdit->setFixedHeight(fontMetrics().lineSpacing() * 5);
    ventCrsEdit = new QLineEdit;
    ventCrsEdit->setObjectName(QStringLiteral("ventCrsEdit"));
    ventCrsEdit->setPlaceholderText(tr("the DEM's, or e.g. EPSG:4326 for longitude, latitude"));

    rateSpin = new QDoubleSpinBox;
    rateSpin->setObjectName(QStringLiteral("rateSpin"));
    // The rate can go as low as 0.001 m³/s, and three decimals let that smallest rate be typed.
    rateSpin->setRange(0.001, 1e6);
    rateSpin->setDecimals(3);
    rateSpin->setValue(10);
    rateSpin->setSuffix(QStringLiteral(" m³/s"));
    durationSpin = new QDoubleSpinBox;
    durationSpin->setObjectName(QStringLiteral("durationSpin"));
    durationSpin->setRange(0.01, 1e5);
    durationSpin->setValue(24);
    durationSpin->setSuffix(tr(" h"));

    bboxCheck = new QCheckBox(tr("Crop to"));
    bboxCheck->setObjectName(QStringLiteral("bboxCheck"));
    bboxEdit = new QLineEdit;
    bboxEdit->setObjectName(QStringLiteral("bboxEdit"));
    bboxEdit->setPlaceholderText(tr("XMIN, YMIN, XMAX, YMAX in the DEM's coordinates"));
    // Stays disabled until its check box is ticked (see the toggled connections below); options
    // reads it only then.
    bboxEdit->setEnabled(false);
    cellSizeCheck = new QCheckBox(tr("Resample to"));
    cellSizeCheck->setObjectName(QStringLiteral("cellSizeCheck"));
    cellSizeSpin = new QDoubleSpinBox;
    cellSizeSpin->setObjectName(QStringLiteral("cellSizeSpin"));
    cellSizeSpin->setRange(0.1, 10000);
    cellSizeSpin->setValue(10);
    cellSizeSpin->setSuffix(tr(" m cells"));
    cellSizeSpin->setEnabled(false);
    connect(bboxCheck, &QCheckBox::toggled, bboxEdit, &QWidget::setEnabled);
    connect(cellSizeCheck, &QCheckBox::toggled, cellSizeSpin, &QWidget::setEnabled);

    auto *form = new QFormLayout;
    form->addRow(tr("DEM raster:"), withButton(demEdit, demButton));
    form->addRow(tr("Configuration:"), withButton(outEdit, outButton));
    form->addRow(tr("Vents:"), ventsEdit);
    form->addRow(tr("Vent coordinates in:"), ventCrsEdit);
    form->addRow(tr("Emission rate:"), rateSpin);
    form->addRow(tr("Emission lasts:"), durationSpin);
    form->addRow(bboxCheck, bboxEdit);
    form->addRow(cellSizeCheck, cellSizeSpin);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Import"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(demButton, &QPushButton::clicked, this, &ImportDemDialog::browseDem);
    connect(outButton, &QPushButton::clicked, this, &ImportDemDialog::browseOut);
    // Import runs checkAndAccept rather than accept. The dialog therefore stays open behind a
    // warning until the answers can be read.
    connect(buttons, &QDialogButtonBox::accepted, this, &ImportDemDialog::checkAndAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ImportDemDialog::browseDem()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("DEM raster"), QString(),
        tr("Rasters (*.tif *.tiff *.vrt *.hgt *.nc *.asc *.img *.dem);;All files (*)"));
    // A cancelled picker returns an empty path, which leaves the field as it was.
    if (!path.isEmpty())
        demEdit->setText(path);
}

void ImportDemDialog::browseOut()
{
    QString path =
        QFileDialog::getSaveFileName(this, tr("New configuration"), QString(), tr("CFG Files (*.cfg)"));
    if (path.isEmpty())
        return;
    // The configuration's base name: the step and .cfg are added by the import.
    path.remove(
        QRegularExpression(QStringLiteral("(_\\d{12})?\\.cfg$"), QRegularExpression::CaseInsensitiveOption));
    // Example: "/data/etna_000000003600.CFG" and "/data/etna.cfg" both become "/data/etna". Any
    // other ending is kept as typed.
    outEdit->setText(path);
}

void ImportDemDialog::checkAndAccept()
{
    // The options are built only to find a problem and are dropped here.
    gis::DemImportOptions unused;
    QString problem;
    if (!options(unused, problem)) {
        QMessageBox::warning(this, windowTitle(), problem);
        return;
    }
    accept();
}

bool ImportDemDialog::options(gis::DemImportOptions &options, QString &problem) const
{
    // Reset first, so a bbox or cell size from an earlier call does not carry over into this one.
    options = gis::DemImportOptions();
    options.demPath = demEdit->text().trimmed().toStdString();
    options.outBase = outEdit->text().trimmed().toStdString();
    // Checks run in order (DEM, configuration, vents, crop), and only the first problem found is
    // reported.
    if (options.demPath.empty()) {
        problem = tr("Choose the DEM raster.");
        return false;
    }
    if (options.outBase.empty()) {
        problem = tr("Choose where to write the configuration.");
        return false;
    }
    if (!parseVentLines(ventsEdit->toPlainText(), options.vents, problem))
        return false;
    // May be empty; the CRS text is not checked here.
    options.ventCrs = ventCrsEdit->text().trimmed().toStdString();
    options.rate = rateSpin->value();
    // Hours to seconds: the default 24 h gives 86400.
    options.duration = durationSpin->value() * 3600;
    if (bboxCheck->isChecked()) {
        const QStringList fields =
            bboxEdit->text().split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
        std::array<double, 4> box{};
        // Exactly four numbers, taken in the order typed: three numbers, a fifth or a word is
        // refused.
        bool ok = fields.size() == 4;
        for (int i = 0; ok && i < 4; ++i)
            ok = parseNumber(fields[i], box[size_t(i)]);
        if (!ok) {
            problem = tr("The crop needs four numbers: XMIN, YMIN, XMAX, YMAX.");
            return false;
        }
        options.bbox = box;
    }
    // Set only when ticked; otherwise the cell size keeps the default of a fresh DemImportOptions.
    if (cellSizeCheck->isChecked())
        options.cellSize = cellSizeSpin->value();
    return true;
}

#pragma once

// "Import DEM...": the DEM, where to write the configuration, the vents as
// map coordinates and the emission, with an optional crop and cell size. It
// only gathers the answers; the import itself is the same as qorvel-init's.

#include "gis/DemImport.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;

class ImportDemDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportDemDialog(QWidget *parent = nullptr);

    // The answers as import options; false with the reason when one cannot
    // be read (a vent line that is not "X, Y" or "ID, X, Y", a bad bbox).
    bool options(gis::DemImportOptions &options, QString &problem) const;

    QLineEdit *demEdit;
    QLineEdit *outEdit;
    QPlainTextEdit *ventsEdit;
    QLineEdit *ventCrsEdit;
    QDoubleSpinBox *rateSpin;     // m3/s
    QDoubleSpinBox *durationSpin; // hours
    QCheckBox *bboxCheck;
    QLineEdit *bboxEdit;
    QCheckBox *cellSizeCheck;
    QDoubleSpinBox *cellSizeSpin;

private:
    void browseDem();
    void browseOut();
    void checkAndAccept();
};

// Parses "X, Y" or "ID, X, Y" lines (blank lines skipped; ids default to the
// line's order among vents); false with the line's number and text otherwise.
bool parseVentLines(const QString &text, std::vector<gis::VentCoordinate> &vents, QString &problem);

#pragma once

// The vents editor: the vents of the loaded configuration and the emission
// rates of each vent id. For now it keeps the lists the main window hands
// over; the tables and the editing come with the full editor.

#include "core/Vent.h"

#include <QWidget>

#include <vector>

class QCloseEvent;

class ShowEditVentsForm : public QWidget {
    Q_OBJECT
public:
    explicit ShowEditVentsForm(QWidget *parent = nullptr);

    void setVents(const std::vector<Vent> &list);
    void setEmissionRates(const std::vector<EmissionRate> &list);
    std::vector<Vent> editedVents() const { return workingVents; }
    std::vector<EmissionRate> editedEmissionRates() const { return workingRates; }
    void fillVentsTable() {}

signals:
    void closeWindow();
    void modified();

public slots:
    void reset();
    void applyChange();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::vector<Vent> workingVents;
    std::vector<Vent> appliedVents;
    std::vector<EmissionRate> workingRates;
    std::vector<EmissionRate> appliedRates;
};

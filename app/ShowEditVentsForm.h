#pragma once

// The vents editor: the vents of the loaded configuration and, for the vent
// id clicked, its emission rates, editable value by value. Edits go to working
// copies of the lists; "Apply Changes" commits them and tells the main window,
// "Cancel" drops what was not applied.

#include "core/Vent.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCloseEvent;
class QDoubleValidator;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class ShowEditVentsForm : public QWidget {
    Q_OBJECT
public:
    explicit ShowEditVentsForm(QWidget *parent = nullptr);
    ~ShowEditVentsForm() override;

    void setVents(const std::vector<Vent> &list);
    void setEmissionRates(const std::vector<EmissionRate> &list);
    std::vector<Vent> editedVents() const { return workingVents; }
    std::vector<EmissionRate> editedEmissionRates() const { return workingRates; }
    void fillVentsTable();

    // Sets rate rateIndex of record recordIndex of the working rates and gives
    // that record's rates to every working vent with its id. An index outside
    // the current lists changes nothing through it.
    void propagateRate(int recordIndex, int rateIndex, int ventRow, double value);

    // When set, replaces the modal message of a refused rate.
    std::function<void(const QString &text)> messageReporter;

    const std::vector<Vent> &getAppliedVents() const { return appliedVents; }
    const std::vector<EmissionRate> &getAppliedRates() const { return appliedRates; }
    int getSelectedVentRow() const { return selectedVentRow; }
    int getSelectedRateIndex() const { return selectedRateIndex; }

    QGridLayout *gridLayout = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QTableWidget *tableWidget = nullptr;
    QTableWidget *tableWidget_2 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *pushButtonApplyChange = nullptr;
    QPushButton *pushButtonCancel = nullptr;

signals:
    void closeWindow();
    void modified();

public slots:
    void reset();
    void applyChange();
    void ventClicked(QTableWidgetItem *item);
    void emissionChanged(QTableWidgetItem *item);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setupUi();
    void retranslateUi();
    void clearRatesTable();
    void showMessage(const QString &text);

    std::vector<Vent> workingVents;
    std::vector<Vent> appliedVents;
    std::vector<EmissionRate> workingRates;
    std::vector<EmissionRate> appliedRates;
    int selectedVentRow = -1;
    int selectedRateIndex = -1;
    std::unique_ptr<QDoubleValidator> rateValidator;
};

#include "app/ShowEditVentsForm.h"

#include <QCloseEvent>

ShowEditVentsForm::ShowEditVentsForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("showEditForm"));
    setWindowTitle(tr("Edit Vents"));
    setFixedSize(568, 510);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
}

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

void ShowEditVentsForm::reset()
{
    workingRates = appliedRates;
    workingVents = appliedVents;
    fillVentsTable();
}

void ShowEditVentsForm::applyChange()
{
    appliedRates = workingRates;
    appliedVents = workingVents;
    emit modified();
}

void ShowEditVentsForm::closeEvent(QCloseEvent *event)
{
    emit closeWindow();
    QWidget::closeEvent(event);
}

#include "app/AboutForm.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QPalette>

namespace Ui {

void aboutForm::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("aboutForm"));
    form->resize(497, 287);
    form->setMaximumSize(QSize(497, 287));
    form->setWindowIcon(QIcon(QStringLiteral(":/QORVELPROJECT/QORVEL.ico")));
    form->setWindowOpacity(0.9);
    form->setStyleSheet(QString());

    label = new QLabel(form);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(QRect(0, 0, 496, 286));
    label->setStyleSheet(QStringLiteral("background-image: url(:/QORVELPROJECT/Images/QORVELAbout.png);"));

    label_2 = new QLabel(form);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(QRect(90, 110, 340, 190));
    QPalette palette;
    const QBrush white(QColor(255, 255, 255), Qt::SolidPattern);
    const QBrush grey(QColor(120, 120, 120), Qt::SolidPattern);
    palette.setBrush(QPalette::Active, QPalette::WindowText, white);
    palette.setBrush(QPalette::Inactive, QPalette::WindowText, white);
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, grey);
    label_2->setPalette(palette);

    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void aboutForm::retranslateUi(QWidget *form)
{
    form->setWindowTitle(QCoreApplication::translate("aboutForm", "About", nullptr));
    label->setText(QString());
    label_2->setText(
        QCoreApplication::translate("aboutForm",
                                    "Based on a two-dimensional cellular automaton model of lava flows\n"
                                    "Authors: the QORVEL developers",
                                    nullptr));
}

} // namespace Ui

AboutForm::AboutForm(QWidget *parent) : QWidget(parent), ui(new Ui::aboutForm)
{
    ui->setupUi(this);
}

AboutForm::~AboutForm()
{
    delete ui;
}

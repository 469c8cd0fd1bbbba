#include "app/AboutForm.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace Ui {

void aboutForm::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("aboutForm"));
    form->setWindowIcon(QIcon(QStringLiteral(":/QORVELPROJECT/QORVEL.ico")));
    form->setWindowOpacity(0.9);
    form->setStyleSheet(QString());

    // The credits lie over the picture in one cell of the grid, in a layout
    // that leaves the picture's title clear: the window takes the picture's
    // size, or more when the font needs it, so that no line is cut.
    auto *layout = new QGridLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    label = new QLabel(form);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumSize(QSize(496, 286));
    // Stretched, not tiled, when the credits make the window wider.
    label->setStyleSheet(
        QStringLiteral("border-image: url(:/QORVELPROJECT/Images/QORVELAbout.png) 0 0 0 0 stretch;"));
    layout->addWidget(label, 0, 0);

    auto *credits = new QVBoxLayout();
    credits->setContentsMargins(90, 110, 24, 12);
    label_2 = new QLabel(form);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    credits->addWidget(label_2);
    layout->addLayout(credits, 0, 0);
    QPalette palette;
    const QBrush white(QColor(255, 255, 255), Qt::SolidPattern);
    const QBrush grey(QColor(120, 120, 120), Qt::SolidPattern);
    palette.setBrush(QPalette::Active, QPalette::WindowText, white);
    palette.setBrush(QPalette::Inactive, QPalette::WindowText, white);
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, grey);
    label_2->setPalette(palette);

    retranslateUi(form);
    // The window is centred on the main one before it is first shown.
    form->adjustSize();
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

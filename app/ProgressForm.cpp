/*
 * Builds the progress window in code and lets a load report its steps on it. ProgressForm owns the
 * Ui object it fills in its constructor and deletes it in its destructor. setProgress moves the
 * bar and then runs the event loop once.
 */
#include "app/ProgressForm.h"

#include <QCoreApplication>
#include <QIcon>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

namespace Ui {

void progressForm::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("progressForm"));
    // Window-modal, so the parent window takes no input while files load.
    form->setWindowModality(Qt::WindowModal);
    form->resize(424, 40);
    form->setWindowIcon(QIcon(QStringLiteral(":/QORVELPROJECT/QORVEL.ico")));
    form->setWindowOpacity(0.8);

    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    progressBar = new QProgressBar(form);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setMinimumSize(QSize(0, 40));
    // The range is 0..4, one step per file, so a call to setProgress with 4 is the one that
    // pauses.
    progressBar->setMaximum(4);
    progressBar->setValue(0);
    progressBar->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(progressBar);

    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void progressForm::retranslateUi(QWidget *form)
{
    form->setWindowTitle(QCoreApplication::translate("progressForm", "Loading Files........", nullptr));
}

} // namespace Ui

ProgressForm::ProgressForm(QWidget *parent) : QWidget(parent), ui(new Ui::progressForm)
{
    ui->setupUi(this);
}

ProgressForm::~ProgressForm()
{
    delete ui;
}

void ProgressForm::setProgress(int value)
{
    ui->progressBar->setValue(value);
    if (value == ui->progressBar->maximum())
        QThread::msleep(150);
    QCoreApplication::processEvents();
}

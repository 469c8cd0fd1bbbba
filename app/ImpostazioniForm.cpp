#include "app/ImpostazioniForm.h"

ImpostazioniForm::ImpostazioniForm(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("Form"));
    setWindowTitle(tr("Settings"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                   Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(452, 652);
}

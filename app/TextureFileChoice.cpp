#include "app/TextureFileChoice.h"

#include <QFile>
#include <QFileDialog>
#include <QObject>

#include <string>

bool applyChosenTexture(const texture::Target &target, QWidget *parent, const FileNameProvider &provider,
                        const ErrorReporter &report)
{
    const QString caption = QObject::tr("Texture File");
    const QString filter = QObject::tr("Images (*.tiff)");
    const QString path = provider
                             ? provider(caption, filter)
                             : QFileDialog::getOpenFileName(parent, caption, QStringLiteral("/"), filter);
    if (path.isEmpty())
        return false;
    std::string reason;
    if (!texture::apply(target, QFile::encodeName(path).toStdString(), &reason)) {
        report(QObject::tr("Errors in Texture File!"), QString::fromLocal8Bit(reason.c_str()));
        return false;
    }
    return true;
}

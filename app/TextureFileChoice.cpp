/*
 * Gets a path from the injected provider, or from a file dialog opened at the root when there is
 * none, and hands it to texture::apply. An empty path counts as a cancel, and a refusal goes to
 * report with the loader's reason.
 */
#include "app/TextureFileChoice.h"

#include <QFile>
#include <QFileDialog>
#include <QObject>

#include <string>

bool applyChosenTexture(const texture::Target &target, QWidget *parent, const FileNameProvider &provider,
                        const ErrorReporter &report)
{
    const QString caption = QObject::tr("Texture File");
    // Both spellings of the extension: ".tif" is the common one.
    const QString filter = QObject::tr("Images (*.tiff *.tif)");
    const QString path = provider
                             ? provider(caption, filter)
                             : QFileDialog::getOpenFileName(parent, caption, QStringLiteral("/"), filter);
    if (path.isEmpty())
        return false;
    std::string reason;
    // encodeName gives the path in the file system's 8-bit encoding, and the reason comes back the
    // same way, hence fromLocal8Bit.
    if (!texture::apply(target, QFile::encodeName(path).toStdString(), &reason)) {
        report(QObject::tr("Errors in Texture File!"), QString::fromLocal8Bit(reason.c_str()));
        return false;
    }
    return true;
}

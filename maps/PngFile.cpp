/*
 * Encodes the image as PNG into memory through a QBuffer and hands the bytes to replaceFile, so an
 * encoding failure is reported with QImageWriter's reason before the file is touched.
 */
#include "maps/PngFile.h"

#include "core/ReplaceFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace maps {

bool writePngFile(const QImage &image, const std::string &path, std::string &error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        const std::string reason = writer.errorString().toStdString();
        error = path + ": the picture cannot be encoded: " + (reason.empty() ? "no reason given" : reason);
        return false;
    }
    return replaceFile(path, bytes.constData(), size_t(bytes.size()), error);
}

} // namespace maps

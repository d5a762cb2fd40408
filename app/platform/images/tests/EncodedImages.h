#pragma once

// Pictures for the tests of the image-handling modules (they link Qt Gui): a solid image, and
// the file bytes of an image in a format.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <string>

namespace corvane::testing {

inline QImage solidImage(int width, int height, QColor color = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

inline std::string encodedImage(const QImage& image, const char* format = "PNG",
                                QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    writer.write(image);
    return bytes.toStdString();
}

} // namespace corvane::testing

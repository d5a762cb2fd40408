#pragma once

// Pictures for the tests of the image-handling modules (they link Qt Gui): a solid image, and
// the file bytes of an image in a format. Tests of code below the application use the plain
// forms (file bytes, EncodedImage, sizes) and get the application's codec installed.

#include "app/platform/images/QtImageCodec.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::testing {

// The codec the application installs, installed before the first test of the program.
inline const bool qtImageCodecInstalled = (ImageCodec::install(std::make_shared<QtImageCodec>()), true);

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

// The file bytes of a solid picture in a format; `turned`: stored a quarter turn clockwise,
// for readers that apply the orientation.
inline std::string solidPicture(int width, int height, const char* format = "PNG", bool turned = false)
{
    return encodedImage(solidImage(width, height), format,
                        turned ? QImageIOHandler::TransformationRotate90 : QImageIOHandler::TransformationNone);
}

// A PNG of random opaque pixels from a fixed seed: large for its size.
inline std::string noisyPicture(int width, int height, quint32 seed = 46)
{
    QImage image = solidImage(width, height);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xFF000000;
    }
    return encodedImage(image);
}

// A solid picture as the plain image value, PNG.
inline EncodedImage solidPng(int width, int height) { return QtImageCodec::png(solidImage(width, height)).value(); }

// The size a picture's bytes decode to; none when they are no picture.
inline std::optional<ImageSize> decodedSize(std::string_view bytes)
{
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    if (image.isNull())
        return std::nullopt;
    return ImageSize{image.width(), image.height()};
}

} // namespace corvane::testing

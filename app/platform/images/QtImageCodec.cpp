#include "app/platform/images/QtImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace corvane {

std::set<std::string, std::less<>> QtImageCodec::readableFormats() const
{
    std::set<std::string, std::less<>> formats;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        formats.insert(format.toLower().toStdString());
    return formats;
}

std::optional<EncodedImage> QtImageCodec::normalizedPng(std::string_view bytes, int maxSide) const
{
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer input(&data);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    // Decoded once at the final size where the format allows it, never enlarged; the longest
    // side is the same before and after the orientation is applied.
    if (const QSize size = reader.size(); size.isValid() && std::max(size.width(), size.height()) > maxSide)
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo({1, 1}));
    QImage image = reader.read(); // the first frame of an animation
    if (image.isNull())
        return std::nullopt;
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return png(image);
}

std::optional<EncodedImage> QtImageCodec::png(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return EncodedImage{.format = "png", .size = {image.width(), image.height()}, .bytes = bytes.toStdString()};
}

} // namespace corvane

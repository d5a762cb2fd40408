/*
 * Draws an inline image as a column of strips, one per cell row, each stored with the buffer line
 * it covers. Raw pixels and encoded data are both turned into a QImage and passed to
 * placeInlineImage, which works out the size in points, limits it, cuts the strips and feeds a
 * line after each. The sizes rest on the cell size and image scale in the shared view state, and
 * nothing is placed until both are known.
 */
#include "Vorlith/view/TerminalViewImage.h"

#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/view/TerminalViewState.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace vorlith {

namespace {

using Kind = ImageSizeRequest::Kind;

// Length along one axis in points. With cells 8 wide and 80 columns, 10 cells give 80 and 50
// percent gives 320; an automatic size of 300 pixels at scale 2 gives 150.
double target(ImageSizeRequest request, double cell, int64_t count, double natural, double scale)
{
    switch (request.kind) {
    case Kind::cells: return static_cast<double>(request.value) * cell;
    case Kind::pixels: return static_cast<double>(request.value);
    case Kind::percent: return static_cast<double>(request.value) * 0.01 * cell * static_cast<double>(count);
    case Kind::automatic: return natural / scale;
    }
    return 0;
}

bool isAutomatic(ImageSizeRequest request) { return request.kind == Kind::automatic; }

// The image drawn into a W x H box keeping its aspect ratio, centred, the rest transparent.
QImage fitted(const QImage& image, double boxWidth, double boxHeight)
{
    // Rounded up and at least 1 by 1, so a fraction of a pixel still gets a bitmap.
    QImage out(std::max(1, static_cast<int>(std::ceil(boxWidth))), std::max(1, static_cast<int>(std::ceil(boxHeight))),
               QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        return image;
    out.fill(Qt::transparent);
    const double w = image.width();
    const double h = image.height();
    QRectF area;
    // A box wider in shape than the image is limited by its height, otherwise by its width. A 200
    // x 100 image in a 100 x 100 box is drawn 100 x 50, starting 25 down.
    if (boxWidth / boxHeight > w / h) {
        const double drawn = w * boxHeight / h;
        area = QRectF((boxWidth - drawn) / 2, 0, drawn, boxHeight);
    } else {
        const double drawn = h * boxWidth / w;
        area = QRectF(0, (boxHeight - drawn) / 2, boxWidth, drawn);
    }
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, image);
    return out;
}

} // namespace

void placeInlineImage(Terminal& terminal, const TerminalViewCrossThreadState& state, const QImage& source,
                      ImageSizeRequest widthRequest, ImageSizeRequest heightRequest, bool preserveAspectRatio)
{
    // A null image has width and height 0, which are divisors further down.
    if (!state.cachedCellPointSize || !state.cachedImageScale || source.isNull())
        return;
    const double cellWidth = state.cachedCellPointSize->width();
    const double cellHeight = state.cachedCellPointSize->height();
    const double scale = *state.cachedImageScale > 0 ? *state.cachedImageScale : 1.0;
    const double naturalWidth = source.width();
    const double naturalHeight = source.height();
    double width = target(widthRequest, cellWidth, terminal.cols(), naturalWidth, scale);
    double height = target(heightRequest, cellHeight, terminal.rows(), naturalHeight, scale);
    QImage image = source;
    if (preserveAspectRatio) {
        // When one side is given, the other follows the image's shape: 400 x 200 with a width of
        // 80 gets a height of 40. When both are given the box keeps its size and the image is
        // fitted into it.
        if (isAutomatic(heightRequest) && !isAutomatic(widthRequest))
            height = naturalHeight * width / naturalWidth;
        else if (!isAutomatic(heightRequest) && isAutomatic(widthRequest))
            width = naturalWidth * height / naturalHeight;
        else if (!isAutomatic(heightRequest) && !isAutomatic(widthRequest) && width > 0 && height > 0)
            image = fitted(source, width, height);
    }
    // Checked after the sides are derived, since both are divisors below.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return;
    // Bounded before any bitmap is made: the screen's width, a bounded number of rows.
    const double maxWidth = cellWidth * static_cast<double>(terminal.cols());
    const double maxHeight = cellHeight * static_cast<double>(maximumInlineImageRows);
    if (width > maxWidth || height > maxHeight) {
        // The tighter limit scales both sides: 1280 x 400 on a screen 640 wide becomes 640 x 200.
        // Without the aspect ratio each side is cut by itself, giving 640 x 400.
        const double factor = std::min(maxWidth / width, maxHeight / height);
        if (preserveAspectRatio) {
            width *= factor;
            height *= factor;
        } else {
            width = std::min(width, maxWidth);
            height = std::min(height, maxHeight);
        }
    }
    // Rounded up, so a height of 50 with cells 16 high takes 4 strips.
    const auto stripes = static_cast<int64_t>(std::ceil(height / cellHeight));
    if (stripes <= 0)
        return;
    // Source rows per strip: an image 200 pixels high and drawn 50 high gives 64 for each cell of
    // 16.
    const double sourceStripe = static_cast<double>(image.height()) / height * cellHeight;
    Buffer& buffer = terminal.buffer();
    bool scrolled = false;
    for (int64_t k = 0; k < stripes; ++k) {
        const double top = static_cast<double>(k) * sourceStripe;
        // Widened to whole pixels, so neighbouring strips may share a source row, and then kept
        // inside the image.
        const QRect crop = QRectF(0, top, image.width(), sourceStripe).toAlignedRect().intersected(image.rect());
        if (crop.isEmpty())
            continue;
        QImage stripe(std::max(1, static_cast<int>(std::ceil(width))),
                      std::max(1, static_cast<int>(std::ceil(cellHeight))), QImage::Format_RGBA8888_Premultiplied);
        if (stripe.isNull())
            continue;
        stripe.fill(Qt::transparent);
        {
            QPainter painter(&stripe);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(0, 0, width, cellHeight), image, crop);
        }
        // The column is remembered and set again after the line feed, so the strips stay below
        // each other.
        const int64_t column = buffer.x();
        const int64_t line = buffer.yBase() + buffer.y();
        if (line >= 0 && line < buffer.lines().count()) {
            BufferLine& target = buffer.ensureLine(line);
            // The list is copied and extended, so images already on the line are kept.
            TerminalImageList list = target.images() ? *target.images() : TerminalImageList{};
            list.push_back(std::make_shared<TerminalViewPicture>(std::move(stripe), static_cast<int64_t>(width),
                                                                 static_cast<int64_t>(cellHeight), column));
            target.setImages(std::move(list));
            terminal.markRowDirty(buffer.y());
        }
        // If either value changes, the line feed moved the buffer under the screen. Marks on
        // single rows no longer suffice then, and the whole screen is marked at the end.
        const int64_t base = buffer.yBase();
        const int64_t linesTop = buffer.linesTop;
        terminal.lineFeed(buffer);
        if (buffer.yBase() != base || buffer.linesTop != linesTop)
            scrolled = true;
        buffer.setX(column);
    }
    if (scrolled)
        terminal.markScreenDirty();
}

void placeRGBAImage(Terminal& terminal, const TerminalViewCrossThreadState& state, const std::vector<uint8_t>& bytes,
                    int64_t width, int64_t height)
{
    // The side limit keeps the byte count and the row length in int range. Each pixel needs 4
    // bytes, so 2 x 2 needs at least 16; extra bytes are ignored.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535
        || bytes.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return;
    const QImage image(bytes.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4),
                       QImage::Format_RGBA8888_Premultiplied);
    if (!state.cachedCellPointSize || !state.cachedImageScale)
        return;
    const double screenWidth = static_cast<double>(terminal.cols()) * state.cachedCellPointSize->width();
    const ImageSizeRequest request = static_cast<double>(width) > screenWidth ? ImageSizeRequest::percent(100)
                                                                              : ImageSizeRequest::automatic();
    // The stripes copy what they need; the bytes stay the caller's.
    placeInlineImage(terminal, state, image, request, ImageSizeRequest::automatic(), true);
}

void placeEncodedImage(Terminal& terminal, const TerminalViewCrossThreadState& state, const std::vector<uint8_t>& data,
                       ImageSizeRequest width, ImageSizeRequest height, bool preserveAspectRatio)
{
    // The byte array refers to data without copying, so data has to outlive the reader.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // The size is asked for before decoding, so an oversized image is refused without allocating
    // its pixels. A reader that cannot tell the size gives an invalid one, and the image is
    // dropped.
    const QSize size = reader.size();
    if (!size.isValid() || static_cast<int64_t>(size.width()) * size.height() > maximumDecodedImagePixels)
        return;
    const QImage image = reader.read();
    if (image.isNull())
        return;
    placeInlineImage(terminal, state, image.convertToFormat(QImage::Format_RGBA8888_Premultiplied), width, height,
                     preserveAspectRatio);
}

} // namespace vorlith

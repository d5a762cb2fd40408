// Raster images held in buffer rows: strips one cell high attached to the lines, so they scroll,
// get erased and reflow with them; hosts list the visible strips and draw them.

#include "Vorlith/terminal/Terminal.h"

#include <cmath>

namespace vorlith {

namespace {

// Bounds on one insertion: the drawn width and height in pixels, and the number of rows it may
// feed. Both are compared as doubles, before the row count is cast to int64_t.
constexpr double maximumDrawnSide = 65535;
constexpr double maximumRows = 4096;

// One strip of a raster image, attached to one line.
class RasterLineImage final : public TerminalImage {
public:
    // The initializers read the parameters, which hide the fields of the same name. col is
    // inherited, so it can't be in the list and is set in the body.
    RasterLineImage(std::shared_ptr<TerminalRasterImage> image, double width, double height, double sourceY,
                    double sourceHeight, int64_t column)
        : image(std::move(image)), width(width), height(height), sourceY(sourceY), sourceHeight(sourceHeight)
    {
        col = column;
    }

    // Fractions round up so the reported size covers the whole strip: a height of 12.5 gives 13.
    [[nodiscard]] int64_t pixelWidth() const override { return static_cast<int64_t>(std::ceil(width)); }
    [[nodiscard]] int64_t pixelHeight() const override { return static_cast<int64_t>(std::ceil(height)); }

    std::shared_ptr<TerminalRasterImage> image;
    // The drawn size is in screen pixels, while sourceY and sourceHeight count rows of the source
    // image and may be fractional.
    double width;
    double height;
    double sourceY;
    double sourceHeight;
};

// Turns one side's request into pixels: cell is the size of a cell, cells the screen's count along
// that side, own the image's size. With 80 columns of 10 pixels, 50 percent gives 400. Zero or
// negative results pass through; the caller rejects them.
double requestedSize(ImageSizeRequest request, double cell, int64_t cells, int64_t own)
{
    const auto n = static_cast<double>(request.value);
    switch (request.kind) {
    case ImageSizeRequest::Kind::cells: return cell * n;
    case ImageSizeRequest::Kind::pixels: return n;
    case ImageSizeRequest::Kind::percent: return cell * static_cast<double>(cells) * n / 100;
    case ImageSizeRequest::Kind::automatic: return static_cast<double>(own);
    }
    return static_cast<double>(own);
}

} // namespace

std::shared_ptr<TerminalRasterImage> TerminalRasterImage::make(uint32_t id, int64_t width, int64_t height,
                                                               std::vector<uint8_t> rgba)
{
    // Dividing gives the same answer as comparing the product with the limit: at height 16384 the
    // quotient is 1024, so width 1025 is refused. The height test comes first and rules out
    // division by zero.
    if (width < 1 || width > maximumSide || height < 1 || height > maximumSide || maximumPixels / height < width)
        return nullptr;
    if (rgba.size() != static_cast<size_t>(width * height * 4))
        return nullptr;
    // std::make_shared can't reach the private constructor, hence the plain new.
    return std::shared_ptr<TerminalRasterImage>(new TerminalRasterImage(id, width, height, std::move(rgba)));
}

void TerminalRasterImage::releasePixels() noexcept
{
    // An empty vector is also the mark of a released image, tested on insertion and on listing;
    // id, width and height stay readable.
    rgba_.clear();
    rgba_.shrink_to_fit();
}

void Terminal::insertRasterImage(const std::shared_ptr<TerminalRasterImage>& image, double cellWidth, double cellHeight,
                                 ImageSizeRequest widthRequest, ImageSizeRequest heightRequest,
                                 bool preserveAspectRatio)
{
    // Written as !(x > 0) so that NaN is refused too, which x <= 0 would let through.
    if (!image || !(cellWidth > 0) || !(cellHeight > 0) || image->rgba().empty())
        return;
    const auto imageWidth = static_cast<double>(image->width());
    const auto imageHeight = static_cast<double>(image->height());
    double width = requestedSize(widthRequest, cellWidth, _cols, image->width());
    double height = requestedSize(heightRequest, cellHeight, _rows, image->height());
    // A single automatic side follows the other. With both sides given, the smaller scale fits the
    // image inside the box: 200x100 in 100x100 becomes 100x50. With both automatic, the image's
    // own size already has the right ratio.
    if (preserveAspectRatio) {
        const bool autoWidth = widthRequest.kind == ImageSizeRequest::Kind::automatic;
        const bool autoHeight = heightRequest.kind == ImageSizeRequest::Kind::automatic;
        if (autoHeight && !autoWidth) {
            height = imageHeight * width / imageWidth;
        } else if (autoWidth && !autoHeight) {
            width = imageWidth * height / imageHeight;
        } else if (!autoWidth && !autoHeight) {
            const double scale = std::min(width / imageWidth, height / imageHeight);
            width = imageWidth * scale;
            height = imageHeight * scale;
        }
    }
    const auto usable = [](double v) { return std::isfinite(v) && v > 0 && v <= maximumDrawnSide; };
    if (!usable(width) || !usable(height))
        return;
    // A partly filled last row takes a whole line: height 50 with 20-pixel cells needs 3 rows.
    const double rows = std::ceil(height / cellHeight);
    if (rows > maximumRows)
        return;

    Buffer& b = *_buffer;
    const int64_t column = b.x();
    for (int64_t i = 0; i < static_cast<int64_t>(rows); ++i) {
        // The last strip may be shorter than a cell. For a 100-row image drawn 50 high in 20-pixel
        // cells, the third strip has top 40 and height 10, taken from source rows 80 to 100.
        const double top = static_cast<double>(i) * cellHeight;
        const double stripHeight = std::min(height - top, cellHeight);
        b.attachImage(std::make_shared<RasterLineImage>(image, width, stripHeight, top * imageHeight / height,
                                                        stripHeight * imageHeight / height, column),
                      b.y() + b.yBase());
        // Comes before lineFeed, which can change what b.y() refers to; for the same reason the
        // line index is read afresh on each pass.
        markRowDirty(b.y());
        lineFeed(b);
        b.setX(column);
    }
    markScreenDirty();
}

std::vector<TerminalRasterPlacement> Terminal::visibleRasterPlacements()
{
    std::vector<TerminalRasterPlacement> placements;
    Buffer& b = *_buffer;
    for (int64_t row = 0; row < _rows; ++row) {
        // Counts from yDisp, the displayed position, whereas insertion attaches relative to yBase.
        const int64_t index = row + b.yDisp();
        if (index >= b.lines().count())
            continue;
        const TerminalImageList* images = b.ensureLine(index).images();
        if (!images)
            continue;
        for (const auto& image : *images) {
            // A line's list holds TerminalImage objects of any kind; the cast picks out the strips
            // made here.
            const auto* strip = dynamic_cast<const RasterLineImage*>(image.get());
            if (!strip || strip->image->rgba().empty())
                continue;
            placements.push_back(
                {strip->image, strip->col, row, strip->width, strip->height, strip->sourceY, strip->sourceHeight});
        }
    }
    return placements;
}

} // namespace vorlith

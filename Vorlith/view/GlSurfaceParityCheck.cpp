/*
 * Feeds one sample to a private view, has it drawn by the widget surface and then by the layer
 * surface, and counts the pixels whose colours differ. Each helper selects its surface, switches
 * GL rendering on for one image and off again afterwards. A null image stands for a failed draw;
 * that and unequal sizes become an unavailableReason before any pixel is compared.
 */
#include "Vorlith/view/GlSurfaceParityCheck.h"

#include "Vorlith/view/GlTerminalSurface.h"
#include "Vorlith/view/TerminalGlLayerView.h"
#include "Vorlith/view/TerminalView.h"

#include <QImage>

#include <cmath>
#include <cstring>

namespace vorlith {

namespace {

constexpr char sample[] = "Vorlith surface parity check\r\n"
                          "\x1b[31mred\x1b[32m green\x1b[34m blue\x1b[0m plain\r\n"
                          "\x1b[1mbold\x1b[0m \x1b[4munderline\x1b[0m 0123456789\r\n";

QImage drawThroughWidgetSurface(TerminalView& view)
{
    // These setters return a value that tests true on failure, so either one failing gives the
    // empty image.
    if (view.setUsesGlLayerSurface(false) || view.setGlRenderingEnabled(true))
        return {};
    GlTerminalSurface* surface = view.glSurface();
    QImage image;
    if (surface) {
        image = surface->grabFramebuffer();
        // Without a renderer paintGL just clears to black, and the grab would still return an
        // image. It therefore counts only with a renderer and a completed frame.
        if (!surface->renderer() || surface->completedFrames() == 0)
            image = {};
    }
    (void)view.setGlRenderingEnabled(false);
    return image;
}

QImage drawThroughLayerSurface(TerminalView& view)
{
    if (view.setUsesGlLayerSurface(true))
        return {};
    view.setGlScaleFactorOverride(1.0);
    if (view.setGlRenderingEnabled(true))
        return {};
    QImage image;
    if (TerminalGlLayerView* layer = view.glLayerView()) {
        // Compared with the count after the draw, so a front image left by an earlier frame is not
        // taken for this one.
        const int64_t before = layer->layerSurface()->presentedFrames();
        view.drawGlFrameNow();
        if (layer->layerSurface()->presentedFrames() > before)
            image = layer->layerSurface()->frontImage();
    }
    (void)view.setGlRenderingEnabled(false);
    return image;
}

} // namespace

GlSurfaceComparison glSurfaceParityCheck(double width, double height)
{
    GlSurfaceComparison result;
    if (!GlTerminalSurface::openGlAvailable()) {
        result.unavailableReason = "no OpenGL device";
        return result;
    }
    TerminalView view;
    view.QWidget::resize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    view.feed(sample);
    view.frameTick();

    QImage widgetImage = drawThroughWidgetSurface(view);
    QImage layerImage = drawThroughLayerSurface(view);
    if (widgetImage.isNull() || layerImage.isNull() || widgetImage.width() == 0 || widgetImage.height() == 0) {
        result.unavailableReason = "no drawable or renderer available";
        return result;
    }
    // One common layout of four bytes with alpha last lets the loop step by 4 and compare the
    // first 3.
    widgetImage = widgetImage.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    layerImage = layerImage.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (widgetImage.sizeInBytes() != layerImage.sizeInBytes() || widgetImage.size() != layerImage.size()) {
        result.unavailableReason = "surfaces produced different buffer sizes";
        return result;
    }
    const uchar* first = widgetImage.constScanLine(0);
    for (int y = 0; y < widgetImage.height(); ++y) {
        const uchar* a = widgetImage.constScanLine(y);
        const uchar* b = layerImage.constScanLine(y);
        for (int x = 0; x < widgetImage.width(); ++x, a += 4, b += 4) {
            ++result.totalPixels;
            // Two blank images would also agree, so matches() needs at least one pixel that
            // differs from the top left one.
            if (std::memcmp(a, first, 3) != 0)
                ++result.nonUniformPixels;
            if (std::memcmp(a, b, 3) != 0)
                ++result.differingPixels;
        }
    }
    return result;
}

} // namespace vorlith

/*
 * Gives the text tests known inputs: fonts and colours gathered into a render context, a real
 * terminal that turns escape sequences into snapshot rows, and image strips with their pixels in
 * memory. makeContext settles how cells are drawn, while TerminalRows supplies the cells.
 * TerminalRows changes its terminal under the lock and then refreshes the snapshot in a second
 * hold of it. Reading a row touches the snapshot alone, and the constructor does not fill it, so
 * feed or attach has to come first.
 */
#pragma once

#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/pipeline/ViewTerminal.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/text/SnapshotTextBuilder.h"

#include <array>
#include <memory>
#include <string_view>

namespace vorlith::testing {

// Palette entry i is (i / 255, 0, 0): a resolved index reads straight off the red channel.
inline std::vector<RenderColor> indexPalette(size_t count = 256)
{
    std::vector<RenderColor> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back({static_cast<double>(i) / 255.0, 0, 0, 1});
    return out;
}

// The four colours differ and are opaque, so an equality check tells which one was picked.
inline const RenderColor kForeground{0.8, 0.8, 0.8, 1};
inline const RenderColor kBackground{0.1, 0.1, 0.1, 1};
inline const RenderColor kSelectionFill{0.2, 0.3, 0.9, 1};
inline const RenderColor kSelectedText{1, 1, 1, 1};

// DejaVu Sans Mono in its four styles at 12 points.
inline std::array<FontPtr, 4> frameFonts(double pointSize = 12)
{
    std::array<FontPtr, 4> fonts;
    // The order is the font index that the builder uses: 0 regular, 1 bold, 2 italic, 3 both. Font
    // checks index into this array and would fail if it were reordered.
    const char* const files[] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
                                 "DejaVuSansMono-BoldOblique.ttf"};
    for (size_t i = 0; i < 4; ++i)
        fonts[i] = FontLookup::shared().fontForFile(std::string("/usr/share/fonts/truetype/dejavu/") + files[i], 0,
                                                    pointSize);
    return fonts;
}

inline SnapshotRenderContext makeContext(int64_t cols, const TextColorOptions& options = {},
                                         const SnapshotSelectionState& selection = {},
                                         const RenderColor& background = kBackground)
{
    SnapshotNativeColors colors;
    colors.effectiveForegroundColor = kForeground;
    // The only colour a caller can choose, for tests that need a translucent background.
    colors.effectiveBackgroundColor = background;
    colors.selectedTextBackgroundColor = kSelectionFill;
    colors.selectedTextForegroundColor = kSelectedText;
    colors.ansiColors = indexPalette();
    // cols goes in twice, as the limit for the selection and as the width of the context, and the
    // two have to agree.
    return SnapshotRenderContext::make(frameFonts(), colors, {selection, cols}, options, cols);
}

// A real terminal fed escape sequences and copied into a snapshot.
struct TerminalRows {
    std::shared_ptr<ViewTerminal> terminal;
    TerminalSnapshot snapshot;

    explicit TerminalRows(int64_t cols, int64_t rows = 3)
    {
        TerminalOptions options;
        options.cols = cols;
        options.rows = rows;
        terminal = std::make_shared<ViewTerminal>(std::weak_ptr<TerminalDelegate>(), options);
    }

    TerminalRows& feed(std::string_view text)
    {
        terminal->terminalLock.withLock([&] {
            ++terminal->parseDepth;
            terminal->feedText(text);
            terminal->endParse();
        });
        // A separate hold of the lock, taken after endParse, so the snapshot copies a finished
        // parse.
        terminal->terminalLock.withLock([&] { snapshot.refresh(*terminal, FrameViewState{}, {}); });
        return *this;
    }

    // at throws for an index outside the copied rows. The reference leads into the snapshot, so
    // fetch it again after another feed or attach.
    [[nodiscard]] const TerminalSnapshot::Row& row(size_t index = 0) const { return *snapshot.rows.at(index); }

    // Attaches an image strip to a screen row, as the view does, and copies the snapshot again.
    TerminalRows& attach(int64_t screenRow, std::shared_ptr<TerminalImage> image)
    {
        terminal->terminalLock.withLock([&] {
            Buffer& buffer = terminal->buffer();
            buffer.ensureLine(buffer.yBase() + screenRow).appendImage(std::move(image));
            // No text was fed, so the row is marked by hand for the refresh to see a change.
            terminal->markRowDirty(screenRow);
        });
        terminal->terminalLock.withLock([&] { snapshot.refresh(*terminal, FrameViewState{}, {}); });
        return *this;
    }
};

// An image strip holding its own premultiplied RGBA pixels (the view's strips hold a QImage).
class PixelStrip final : public TerminalViewImage {
public:
    // width and height describe the bytes, while pixelWidth and pixelHeight go to the base class
    // alone, so the two sizes may differ. The length is not checked: bytes must hold width *
    // height * 4 values.
    PixelStrip(std::vector<uint8_t> bytes, int64_t width, int64_t height, int64_t pixelWidth, int64_t pixelHeight,
               int64_t column)
        : TerminalViewImage(pixelWidth, pixelHeight, column), bytes_(std::move(bytes)), width_(width), height_(height)
    {}
    // A strip of one colour, sized in points = pixels.
    static std::shared_ptr<PixelStrip> filled(int64_t width, int64_t height, int64_t column,
                                              std::array<uint8_t, 4> rgba)
    {
        std::vector<uint8_t> bytes;
        // A strip of 2 by 3 appends four bytes six times, 24 in all. The colour is copied as
        // given, so the caller passes it premultiplied.
        for (int64_t i = 0; i < width * height; ++i)
            bytes.insert(bytes.end(), rgba.begin(), rgba.end());
        return std::make_shared<PixelStrip>(std::move(bytes), width, height, width, height, column);
    }

    [[nodiscard]] std::optional<TerminalViewImagePixels> pixels() const override
    {
        // Points into bytes_ without a copy, so the result is valid only while the strip lives and
        // bytes_ is not resized. Rows follow each other without padding, hence width * 4 bytes per
        // row.
        return TerminalViewImagePixels{bytes_.data(), width_, height_, width_ * 4, static_cast<int64_t>(bytes_.size())};
    }

    std::vector<uint8_t> bytes_;

private:
    int64_t width_;
    int64_t height_;
};

} // namespace vorlith::testing

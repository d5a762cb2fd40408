// Rows of printable ASCII in plain fonts, prepared from each font's glyph table without shaping,
// and the inline image strips of rows on either way.

#include "Vorlith/render/gl/DrawGeometry.h"
#include "Vorlith/render/gl/RowDrawDataBuilder.h"

#include <algorithm>
#include <cstring>

namespace vorlith {

namespace {

Float4 float4(const ColorComponents& c) noexcept { return {c[0], c[1], c[2], c[3]}; }

} // namespace

// Each check can send the row back for shaping, and the cheap ones come first, before any run is
// built. A none result has added nothing to a prepared row, so the caller can start afresh with
// the shaped way.
std::optional<PreparedRow> RowDrawDataBuilder::preparePlainRowIfPlain(const TerminalSnapshot::Row& row,
                                                                      int64_t absoluteRow,
                                                                      const SnapshotRenderContext& context,
                                                                      const FrameGeometry& geometry,
                                                                      const FrameMetrics& metrics)
{
    // Rows with a bidi layout are turned away because the plain way uses one index as both the
    // byte's position in the text and its column, which holds only for unreordered text.
    if (!plainTextEnabled || !row.line || row.bidiLayout)
        return std::nullopt;
    // The slots' fonts are the ones the text builder gives runs; the frame's where it has none.
    FrameFontSet frameFonts{context.fonts[0] ? context.fonts[0] : geometry.fonts[0],
                            context.fonts[1] ? context.fonts[1] : geometry.fonts[1],
                            context.fonts[2] ? context.fonts[2] : geometry.fonts[2],
                            context.fonts[3] ? context.fonts[3] : geometry.fonts[3]};
    // The normal font has to be plain even if the row uses only another slot. Testing it before
    // the runs are built spares that work for every row of a frame whose normal font does not
    // qualify.
    if (!frameFonts.normalReference || !plainTextFonts_.plainFont(frameFonts.normalReference))
        return std::nullopt;
    auto text = textBuilder_.plainRuns(row, absoluteRow, context);
    if (!text)
        return std::nullopt;
    // Only the slots the runs use are looked up, so a bold font that is not plain turns away just
    // the rows with bold text.
    auto fonts = plainTextFonts_.plainFontsForRuns(text->runs, frameFonts);
    if (!fonts)
        return std::nullopt;
    return preparePlainRow(*text, *fonts, frameFonts, row, geometry, metrics);
}

// Fills a row without any vertical screen position; placeRow adds that later, which lets the
// result be reused when the row scrolls. Every slot named by a run must have a font in `fonts`,
// since it is dereferenced unchecked.
PreparedRow RowDrawDataBuilder::preparePlainRow(const PlainRowText& text, const PlainFontSlots& fonts,
                                                const FrameFontSet& frameFonts, const TerminalSnapshot::Row& row,
                                                const FrameGeometry& geometry, const FrameMetrics& metrics)
{
    PreparedRow prepared;
    if (row.line)
        prepared.renderMode = row.line->renderMode();
    const double s = geometry.renderingScale;
    const double w = geometry.cellWidth;
    // Indexed by the run's fontIndex, like `fonts` and the slot states, so the order normal, bold,
    // italic, bold-italic must stay the same in all of them.
    const FontPtr* slotFrameFonts[] = {&frameFonts.normalReference, &frameFonts.boldReference,
                                       &frameFonts.italicReference, &frameFonts.boldItalicReference};

    // 1. Underline metrics of the frame's normal font.
    const PlainDecorationMetrics underline = plainUnderlineMetrics(*metrics.normal, s);

    // 2. Backgrounds: the selection's, else the run's own.
    for (const PlainRun& run : text.runs) {
        // A run with neither a selection nor an explicit background gets no rectangle at all, so
        // whatever is drawn beneath stays visible there.
        std::optional<Float4> color;
        if (run.style.selectionBackground)
            color = float4(plainColors_.components(PlainColor::color(*run.style.selectionBackground)));
        else if (run.style.explicitBackground)
            color = float4(plainColors_.components(run.style.background));
        // Runs are half open: start 3 and end 8 give start column 3 and a span of 5. An empty run
        // adds nothing.
        if (color && run.end > run.start)
            prepared.backgrounds.push_back({run.start, run.end - run.start, *color});
    }

    // 3. Images.
    appendRowImages(row, static_cast<int64_t>(text.bytes.size()), geometry, prepared);

    // 4. Glyphs and decorations, slot state made on a slot's first use.
    struct SlotState {
        bool ready = false;
        FontPtr raster;
        // Set when the run's font is not one of the frame's own, so its glyphs may need resizing
        // to the cell.
        bool needsFit = false;
        uint32_t token = 0;
        std::optional<GlyphMetricsFont> metricsFont; // registered on first need
    };
    std::array<SlotState, 4> slotStates;
    // Null while statistics are off, which tells the fitting code not to count.
    MetalProfileCounters* counters = profileStatistics ? &activeCounters_ : nullptr;
    const double cellWidthPx = w * s;
    prepared.glyphs.reserve(text.bytes.size());
    for (const PlainRun& run : text.runs) {
        const auto index = static_cast<size_t>(run.style.fontIndex);
        const PlainTextFont& plain = *fonts[index];
        SlotState& slot = slotStates[index];
        // Runs of one style share a slot, so the scaled font and its token are looked up once per
        // slot and row rather than once per run.
        if (!slot.ready) {
            slot.raster = scaledFont(plain.shapedFont(), s);
            slot.token = rasterFontToken(*slot.raster);
            // Fonts are compared by address, against both the view's four and the four resolved
            // for this row. A match is drawn at factor 1; any other font goes through the fit
            // below.
            slot.needsFit = std::none_of(geometry.fonts.begin(), geometry.fonts.end(),
                                         [&](const FontPtr& f) { return f && f.get() == plain.shapedFont().get(); })
                            && std::none_of(slotFrameFonts, slotFrameFonts + 4, [&](const FontPtr* f) {
                                   return *f && f->get() == plain.shapedFont().get();
                               });
            slot.ready = true;
        }
        const Float4 foreground = float4(plainColors_.components(run.style.foreground));
        for (int64_t c = run.start; c < run.end; ++c) {
            const auto byte = static_cast<uint8_t>(text.bytes[static_cast<size_t>(c)]);
            // Keeps the table index below within 0 to 94. A skipped byte still uses up its column,
            // because positions come from `c` and not from the glyphs already added.
            if (byte < 0x20 || byte > 0x7E)
                continue;
            // The table starts at the space: 'A' is 0x41, so its glyph is at index 33.
            const uint16_t glyph = plain.glyphs()[byte - 0x20];
            bool rasterised = false;
            const auto entry = glyphEntry(slot.token, *slot.raster, glyph, &rasterised);
            // Glyphs without ink, such as the space, need no quad. The negated comparison also
            // rejects a size that is not a number.
            if (!entry || !(entry->width > 0) || !(entry->height > 0))
                continue;
            const double k = slot.needsFit ? plainFitFactor(
                                 cellWidthPx,
                                 plainFitAdvance(glyphMetrics_, metricsCacheGeneration_, slot.metricsFont, slot.raster,
                                                 plain.shapedFont(), glyph, s, cellWidthPx, rasterised, counters))
                                           : 1;
            const PlainGlyphGeometry g = plainGlyphGeometry(QPointF(entry->bearingX, entry->bearingY),
                                                            QSizeF(entry->width, entry->height), k, c, w, s);
            const GlyphAtlas& atlas = entry->isColor ? *colorAtlas_ : *grayscaleAtlas_;
            // Read after glyphEntry, since that call may pack a new glyph and grow the atlas.
            // Coordinates divided by an older size would point at the wrong texels; those of
            // glyphs prepared before a growth are renewed by building the frame again.
            const auto A = static_cast<double>(atlas.size());
            PreparedGlyph out;
            out.x0 = g.x0;
            out.x1 = g.x1;
            out.bearingY = g.bearingY;
            out.height = g.height;
            // The region becomes fractions of the square atlas: x 64 and width 16 in an atlas of
            // 1024 give u0 = 0.0625 and u1 = 0.078125.
            out.u0 = static_cast<float>(entry->region.x / A);
            out.v0 = static_cast<float>(entry->region.y / A);
            out.u1 = static_cast<float>((entry->region.x + entry->region.width) / A);
            out.v1 = static_cast<float>((entry->region.y + entry->region.height) / A);
            // A colour glyph brings its own colours, so white takes the place of the run's
            // foreground.
            out.color = entry->isColor ? Float4{1, 1, 1, 1} : foreground;
            // Must name the atlas whose size divided the coordinates above, so isColor and
            // atlasKind have to agree in every entry.
            out.usesColorAtlas = entry->atlasKind != GlyphAtlasFormat::grayscale;
            prepared.glyphs.push_back(out);
        }
        auto spans = [&] {
            std::vector<PreparedDecorationSpan> out;
            for (const PlainDecorationSpan& span : plainDecorationSpans(run.start, run.end, w, s))
                out.push_back({span.x0, span.x1, 0});
            return out;
        };
        // Thickness and position come from the frame's normal font whatever the run's slot, so an
        // underline keeps its height where regular text turns bold.
        if (run.style.underline) {
            const PlainUnderlineStyle style = plainUnderlineStyle(run.style.underline->style);
            prepared.decorations.push_back({style.style, style.isDouble,
                                            float4(plainColors_.components(run.style.underline->color)),
                                            underline.thicknessPx, underline.position, underline.doubleGap, spans()});
        }
        if (run.style.strikethrough) {
            // Unlike the underline, this is measured on the run's own slot font, which therefore
            // must not be null.
            const PlainDecorationMetrics m = plainStrikethroughMetrics(**slotFrameFonts[index], s);
            prepared.decorations.push_back({UnderlineStyle::single, false,
                                            float4(plainColors_.components(*run.style.strikethrough)), m.thicknessPx,
                                            m.position, m.doubleGap, spans()});
        }
    }
    return prepared;
}

// Strips with unusable pixels, no visible rectangle or no texture are left out, and the rest of
// the row is still prepared. `cols` limits the rectangle to the row's columns.
void RowDrawDataBuilder::appendRowImages(const TerminalSnapshot::Row& row, int64_t cols, const FrameGeometry& geometry,
                                         PreparedRow& prepared)
{
    for (const SnapshotImage& image : row.images) {
        const auto pixels = checkedImagePixels(image);
        const auto rect = pixels ? rowImageRect(image, *pixels, geometry.cellWidth, geometry.cellHeight, cols)
                                 : std::nullopt;
        if (!rect)
            continue;
        GpuTexturePtr texture;
        auto it = inlineImageTextures_.find(image.image.get());
        // The visible part can change in size while the image stays the same. The texture is then
        // made anew and replaces the entry; rows prepared earlier keep the old one through their
        // own reference.
        if (it != inlineImageTextures_.end() && it->second.sourceWidth == rect->sourceWidth
            && it->second.sourceHeight == rect->sourceHeight) {
            texture = it->second.texture;
        } else {
            // The shown part, bottom row first like the other textures (y up).
            const auto width = static_cast<size_t>(rect->sourceWidth);
            const auto height = static_cast<size_t>(rect->sourceHeight);
            std::vector<uint8_t> bytes(width * height * 4);
            for (size_t y = 0; y < height; ++y)
                std::memcpy(&bytes[(height - 1 - y) * width * 4],
                            pixels->data + static_cast<size_t>(pixels->bytesPerLine) * y, width * 4);
            texture = device_.makeTexture(GpuPixelFormat::rgba8, static_cast<int>(width), static_cast<int>(height));
            // A failure is not cached, so the next preparation of the row tries again.
            if (!texture)
                continue;
            texture->replace(0, 0, static_cast<int>(width), static_cast<int>(height), bytes.data(), width * 4);
            inlineImageTextures_[image.image.get()] = InlineImageTexture{image.image, rect->sourceWidth,
                                                                         rect->sourceHeight, texture};
        }
        prepared.images.push_back({texture, rect->column, rect->width, rect->height});
    }
}

void RowDrawDataBuilder::pruneInlineImageTextures()
{
    // Kept only for strips a line still holds and the rows of the last frame still draw.
    std::erase_if(inlineImageTextures_, [](const auto& entry) {
        // A count of 1 is this map's own reference. Prepared rows hold the textures, so pruning
        // before the new rows are in place would drop textures that are about to be reused.
        return entry.second.image.use_count() <= 1 || entry.second.texture.use_count() <= 1;
    });
}

} // namespace vorlith

/*
 * Builds what one draw needs to paint a snapshot: fonts, colours, selection, link options and a
 * decoder for image placeholder cells. The two-argument renderContext gets the four faces from
 * engineFonts, which keeps a cache in the object, and passes them to the three-argument one, which
 * leaves that cache alone. engineFontFor does the actual search, by family and style name, at a
 * size worked out from the screen's resolution. The result holds a pointer to the font lookup, so
 * it must not be used after the lookup is gone.
 */
#include "Vorlith/view/ViewRenderContextSource.h"

#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/view/KittyPlaceholderDecoding.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include <string>
#include <string_view>
#include <vector>

namespace vorlith {

namespace {

RenderColor renderColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

// Style names fontconfig knows faces by, tried in order.
std::vector<std::string> styleNames(const QFont& font)
{
    const bool bold = font.bold();
    const bool italic = font.italic();
    // Each list ends in the empty style, so a family that has no bold or italic name is still
    // tried by its plain name.
    if (bold && italic)
        return {" Bold Italic", " Bold Oblique", " Bold", ""};
    if (bold)
        return {" Bold", ""};
    if (italic)
        return {" Italic", " Oblique", ""};
    return {""};
}

// The engine's fonts are sized in pixels at scale 1 (72 per inch); Qt's points follow the
// screen's logical resolution, as its metrics (and so the view's cells) do.
double enginePointSize(const QFont& font)
{
    // pixelSize() is -1 for a font sized in points; a pixel size is already in the engine's unit
    // and needs no conversion.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 96 dpi and 12 points stand in when Qt gives no usable value. 12 points at 96 dpi make 12 *
    // 96 / 72 = 16.
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    return (font.pointSizeF() > 0 ? font.pointSizeF() : 12.0) * dpi / 72.0;
}

} // namespace

FontPtr engineFontFor(FontLookup& lookup, const QFont& font)
{
    const double size = enginePointSize(font);
    FontPtr face;
    // The family asked for comes first, then the one Qt really matched. The styles of the first
    // are tried before the second family, and the inner break leaves only the style loop, hence
    // the second test of face below.
    for (const QString& family : {font.family(), QFontInfo(font).family()}) {
        if (family.isEmpty())
            continue;
        for (const std::string& style : styleNames(font))
            if ((face = lookup.fontNamed(family.toStdString() + style, size)))
                break;
        if (face)
            break;
    }
    if (!face)
        return nullptr;
    // The families after the first are the font's cascade: tried in order for what it lacks.
    const QStringList families = font.families();
    std::vector<FontPtr> cascade;
    // Further families are looked up without a style suffix, and those not found are skipped.
    for (qsizetype i = 1; i < families.size(); ++i)
        if (FontPtr entry = lookup.fontNamed(families[i].toStdString(), size))
            cascade.push_back(std::move(entry));
    return cascade.empty() ? face : lookup.cascadedFont(face, cascade);
}

std::array<FontPtr, 4> ViewRenderContextSource::engineFonts(const std::array<QFont, 4>& fonts)
{
    // The cache is one entry for the whole set, so changing one font redoes the lookups of all
    // four.
    if (sourceFonts_ && *sourceFonts_ == fonts)
        return fonts_;
    sourceFonts_ = fonts;
    FontPtr normal = engineFontFor(lookup_, fonts[0]);
    if (!normal) {
        // Second try with only the first family replaced, so size, style and the rest of the
        // cascade stay. The empty entry gives families[0] something to overwrite.
        QFont fixed = fonts[0];
        QStringList families = fixed.families();
        if (families.isEmpty())
            families.append(QString());
        families[0] = QStringLiteral("DejaVu Sans Mono");
        fixed.setFamilies(families);
        normal = engineFontFor(lookup_, fixed);
    }
    fonts_[0] = normal;
    for (size_t i = 1; i < 4; ++i) {
        FontPtr face = engineFontFor(lookup_, fonts[i]);
        // A missing bold or italic face is drawn with the normal one; an entry is null only when
        // that was not found either.
        fonts_[i] = face ? face : normal;
    }
    return fonts_;
}

SnapshotRenderContext ViewRenderContextSource::renderContext(const TerminalSnapshot& snapshot,
                                                             const TerminalDrawContext& context)
{
    // engineFonts changes sourceFonts_ and fonts_ without a lock, which ties this overload to one
    // thread.
    return renderContext(snapshot, context, engineFonts(context.fonts));
}

SnapshotRenderContext ViewRenderContextSource::renderContext(const TerminalSnapshot& snapshot,
                                                             const TerminalDrawContext& context,
                                                             const std::array<FontPtr, 4>& fonts)
{
    SnapshotNativeColors colors;
    colors.effectiveForegroundColor = renderColor(context.foreground);
    colors.effectiveBackgroundColor = renderColor(context.background);
    colors.selectedTextBackgroundColor = renderColor(context.selectionBackground);
    // Optional colours are copied only when set; otherwise the field keeps its default.
    if (context.selectionForeground)
        colors.selectedTextForegroundColor = renderColor(*context.selectionForeground);
    colors.caretColor = renderColor(context.caret);
    colors.caretTextColor = renderColor(context.caretText);
    if (context.linkColor)
        colors.linkColor = renderColor(*context.linkColor);
    if (context.linkUnderlineColor)
        colors.linkUnderlineColor = renderColor(*context.linkUnderlineColor);
    colors.ansiColors.reserve(snapshot.ansiColors.size());
    for (const Color& color : snapshot.ansiColors)
        colors.ansiColors.push_back(RenderColor::fromColor(color));

    const SnapshotStyle& style = snapshot.style;
    SnapshotSelectionState selection;
    selection.active = style.selectionActive;
    selection.start = style.selectionStart;
    selection.end = style.selectionEnd;
    selection.isBlock = style.selectionIsBlock;
    SnapshotRenderContext out = SnapshotRenderContext::make(
        fonts, colors, SnapshotSelectionResolver{selection, snapshot.cols}, context.colorOptions, snapshot.cols);
    out.textBlinkVisible = style.textBlinkVisible;
    for (const auto& range : style.linkHighlightRange)
        out.linkHighlightRange.push_back({range.row, range.range.lowerBound, range.range.upperBound});
    out.linkHighlightMode = style.linkHighlightMode;
    out.commandActive = style.commandActive;
    out.enableOsc8Hyperlinks = style.enableOsc8Hyperlinks;
    out.glyphFallbackProvider = context.glyphFallbackProvider;
    // Unicode placeholder cells become pieces of their virtual placements on both paths.
    out.kittyPlaceholders = [](std::u32string_view text, const Attribute& attribute, int64_t row, int64_t col,
                               const KittyPlaceholderCell* previous) -> std::optional<KittyPlaceholderCell> {
        // The decoder and the render context use separate structs for the same values, so the
        // previous cell is converted going in and the result coming out. Without a previous cell
        // the decoder gets a null pointer.
        std::optional<KittyPlaceholderCellValues> before;
        if (previous)
            before = KittyPlaceholderCellValues{previous->row,
                                                previous->col,
                                                previous->imageId,
                                                previous->placementId,
                                                previous->placeholderRow,
                                                previous->placeholderCol,
                                                previous->msb,
                                                previous->foreground,
                                                previous->underline};
        const auto cell = decodeKittyPlaceholderCell(text, attribute, row, col, before ? &*before : nullptr);
        if (!cell)
            return std::nullopt;
        // msb is clamped before it is narrowed: 300 becomes 255, where a bare cast would give 44.
        return KittyPlaceholderCell{cell->row,
                                    cell->col,
                                    cell->imageId,
                                    cell->placementId,
                                    cell->placeholderRow,
                                    cell->placeholderCol,
                                    static_cast<uint8_t>(std::min<int64_t>(cell->msb, 255)),
                                    cell->foreground,
                                    cell->underline};
    };
    out.fontLookup = &lookup_;
    // Computed last, once the fields above are filled in.
    out.identity = out.computeIdentity();
    return out;
}

} // namespace vorlith

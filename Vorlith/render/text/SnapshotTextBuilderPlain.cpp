// The plain-row fast path: narrow ASCII rows as bytes and runs of raw colours.

#include "Vorlith/render/colors/MinimumContrast.h"
#include "Vorlith/render/text/SnapshotTextBuilder.h"
#include "Vorlith/render/text/TextBuilderCells.h"

namespace vorlith {

namespace {
using Kind = Attribute::Color::Kind;
using namespace TextBuilderCells;
} // namespace

// Fills the pair of swapped default colours that plainColorOf reads through bare optionals, so
// plainStyle calls this before it converts any colour.
void SnapshotTextBuilder::refreshInvertedColors(const SnapshotRenderContext& context)
{
    // The identity alone is not enough: the stored id starts at UINT64_MAX, and a context with
    // that identity would match before the colours had been set.
    if (plainInvertedColorsContextID_ == context.identity && plainInvertedForeground_)
        return;
    // Inverse text takes the background's colour, which may be translucent, so alpha is forced to
    // 1 to keep the glyphs opaque.
    plainInvertedForeground_ = context.effectiveBackgroundColor.withAlpha(1.0);
    plainInvertedBackground_ = context.effectiveForegroundColor.withAlpha(1.0);
    plainInvertedColorsContextID_ = context.identity;
}

PlainColor SnapshotTextBuilder::plainColorOf(const Attribute::Color& color, bool isForeground, bool isBold,
                                             const SnapshotRenderContext& context)
{
    switch (color.kind) {
    // The three bytes are kept as they are; resolve turns them into a RenderColor when a caller
    // needs one.
    case Kind::trueColor: return PlainColor::rgb(color.red, color.green, color.blue);
    case Kind::defaultInvertedColor:
        return PlainColor::color(isForeground ? *plainInvertedForeground_ : *plainInvertedBackground_);
    default: return PlainColor::color(nativeColor(color, isForeground, isBold, context));
    }
}

// Returns a resolved colour unchanged and unpacks a raw one with red in the lowest byte: 0x332211
// gives red 0x11, green 0x22, blue 0x33. A PlainColor does not say which side it came from, so
// foregrounds and backgrounds go through cachedColor with the same flags.
RenderColor SnapshotTextBuilder::resolve(const PlainColor& color, const SnapshotRenderContext& context)
{
    if (!color.isRgb())
        return color.colorValue;
    const uint32_t v = color.rgbValue;
    return cachedColor(Attribute::Color::trueColor(static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                                   static_cast<uint8_t>(v >> 16)),
                       true, false, context);
}

// Works in a fixed order: slots, dim, contrast, then background alpha, underline and
// strikethrough. Dimming comes first so that the contrast step judges the colour that will really
// be drawn.
PlainRunStyle SnapshotTextBuilder::plainStyle(const Attribute& attribute, bool withUrl,
                                              const SnapshotRenderContext& context)
{
    refreshInvertedColors(context);
    const SlotColors slotColors = resolveSlots(attribute, context);
    PlainColor fg = plainColorOf(slotColors.fg, true, slotColors.boldBit, context);
    const PlainColor bg = plainColorOf(slotColors.bg, false, false, context);
    if (attribute.style.contains(CharacterStyle::dim))
        fg = dimmedColor(fg, bg, context);

    PlainRunStyle style;
    style.fontIndex = slotColors.fontIndex;
    // Keeps the dimmed colour from before the contrast step; plainRuns starts from it again when
    // it has to adjust the text to the selection's fill.
    style.shapeColor = fg;
    // Contrast is measured against bg before any translucent alpha is applied to it below.
    style.foreground = contrastedColor(fg, bg, context);
    // With translucency on, both outcomes are stored as resolved colours, and only a background
    // that isExplicit accepts gets the context's alpha; others keep the alpha they had.
    if (context.translucentCellBackgroundAlpha) {
        const RenderColor resolved = resolve(bg, context);
        style.background = PlainColor::color(
            isExplicit(slotColors.bg) ? resolved.withAlpha(*context.translucentCellBackgroundAlpha) : resolved);
    } else {
        style.background = bg;
    }
    // The swapped default is a kind of its own, so an inverse cell with default colours counts as
    // having an explicit background.
    style.explicitBackground = slotColors.bg.kind != Kind::defaultColor;
    if (attribute.style.contains(CharacterStyle::underline)) {
        PlainUnderline u;
        // An underline with its own colour skips dimming and contrast; without one it follows the
        // adjusted foreground.
        u.color = attribute.underlineColor ? plainColorOf(*attribute.underlineColor, true, slotColors.boldBit, context)
                                           : style.foreground;
        u.nsStyle = PlatformUnderline::of(attribute.underlineStyle);
        // An attribute can carry the underline bit with style none, which is stored here as a
        // single line.
        u.style = attribute.underlineStyle == UnderlineStyle::none ? UnderlineStyle::single : attribute.underlineStyle;
        style.underline = u;
    }
    if (attribute.style.contains(CharacterStyle::crossedOut))
        style.strikethrough = style.foreground;
    // Runs last so that the link's dashed line replaces an underline set by the attribute itself.
    if (withUrl)
        style.underline = PlainUnderline{context.linkUnderlineColor ? PlainColor::color(*context.linkUnderlineColor)
                                                                    : style.foreground,
                                         PlatformUnderline::single, UnderlineStyle::dashed};
    return style;
}

// Mixes the two resolved colours and remembers the result under the unresolved pair.
PlainColor SnapshotTextBuilder::dimmedColor(const PlainColor& foreground, const PlainColor& background,
                                            const SnapshotRenderContext& context)
{
    const DimmedColorKey key{foreground, background};
    if (const auto it = dimmedColors_.find(key); it != dimmedColors_.end())
        return it->second;
    const PlainColor dimmed = PlainColor::color(resolve(foreground, context).mixed(resolve(background, context)));
    // The whole map is emptied once it holds 1024 entries, before the insert, so it never grows
    // past the limit. Results are returned by value and outlive the clearing.
    if (static_cast<int64_t>(dimmedColors_.size()) >= boundedCacheLimit)
        dimmedColors_.clear();
    dimmedColors_.emplace(key, dimmed);
    return dimmed;
}

PlainColor SnapshotTextBuilder::contrastedColor(const PlainColor& foreground, const PlainColor& background,
                                                const SnapshotRenderContext& context)
{
    const double ratio = context.minimumContrastRatio;
    // Written as a negation so that a NaN ratio also leaves the colour alone. The cache is not
    // touched here, so going from 4.5 to 1 and back to 4.5 finds the old entries again.
    if (!(ratio > 1))
        return foreground;
    // The ratio is not part of the key, so entries computed for another ratio have to go before
    // the lookup.
    if (ratio != contrastRatio_) {
        contrastedColors_.clear();
        contrastRatio_ = ratio;
    }
    const ContrastedColorKey key{foreground, background};
    if (const auto it = contrastedColors_.find(key); it != contrastedColors_.end())
        return it->second;
    const RenderColor fg = resolve(foreground, context);
    const RenderColor adjusted = MinimumContrast::contrastAdjusted(fg, ratio, resolve(background, context));
    // An unchanged colour is returned in its original form, which keeps raw colours raw and lets
    // sameColor compare them without resolving.
    const PlainColor result = adjusted == fg ? foreground : PlainColor::color(adjusted);
    if (static_cast<int64_t>(contrastedColors_.size()) >= boundedCacheLimit)
        contrastedColors_.clear();
    contrastedColors_.emplace(key, result);
    return result;
}

bool SnapshotTextBuilder::sameColor(const PlainColor& a, const PlainColor& b, const SnapshotRenderContext& context)
{
    // A raw and a resolved value can stand for the same drawn colour, so only mixed kinds pay for
    // resolving.
    if (a.kind == b.kind)
        return a == b;
    return resolve(a, context) == resolve(b, context);
}

bool SnapshotTextBuilder::sameStyle(const PlainRunStyle& a, const PlainRunStyle& b,
                                    const SnapshotRenderContext& context)
{
    // Presence is compared first because the checks below test a's optional and then dereference
    // b's.
    if (a.explicitBackground != b.explicitBackground
        || a.selectionBackground.has_value() != b.selectionBackground.has_value()
        || a.underline.has_value() != b.underline.has_value()
        || a.strikethrough.has_value() != b.strikethrough.has_value())
        return false;
    // Two indices may hold equal fonts, in which case the runs can still merge. Both must be valid
    // positions in context.fonts.
    if (a.fontIndex != b.fontIndex
        && !(context.fonts[static_cast<size_t>(a.fontIndex)] == context.fonts[static_cast<size_t>(b.fontIndex)]))
        return false;
    if (!sameColor(a.foreground, b.foreground, context) || !sameColor(a.shapeColor, b.shapeColor, context)
        || !sameColor(a.background, b.background, context))
        return false;
    if (a.selectionBackground && *a.selectionBackground != *b.selectionBackground)
        return false;
    if (a.underline
        && (a.underline->nsStyle != b.underline->nsStyle || a.underline->style != b.underline->style
            || !sameColor(a.underline->color, b.underline->color, context)))
        return false;
    if (a.strikethrough && !sameColor(*a.strikethrough, *b.strikethrough, context))
        return false;
    return true;
}

std::optional<PlainRowText> SnapshotTextBuilder::plainRuns(const TerminalSnapshot::Row& row, int64_t rowIndex,
                                                           const SnapshotRenderContext& context,
                                                           const std::vector<BidiVisualCell>* bidiLayout)
{
    // A nullopt here or from a cell further on discards the whole row, including runs already
    // built.
    if (bidiLayout)
        return std::nullopt;
    const int64_t cols = context.cols;
    const auto selected = context.selection.selectedColumns(rowIndex);
    const LinkHighlighter linkAt(context, rowIndex);
    const BufferLine& line = *row.line;
    const CellArena& arena = line.arena();

    PlainRowText out;
    // A zero or negative column count gives an empty row, not nullopt.
    out.bytes.resize(static_cast<size_t>(cols > 0 ? cols : 0));
    Attribute attribute;
    uint32_t previousIdentity = 0;
    bool previousLink = false;
    bool previousSelected = false;
    bool previousHidden = false;
    bool haveAttribute = false;
    for (int64_t col = 0; col < cols; ++col) {
        const PackedCell cell = line.packedCell(col);
        if (cell.widthState() != PackedCell::narrow || cell.kind() == PackedCell::grapheme)
            return std::nullopt;
        // Blank cells become code 0, which passes the range test and is written as a space; 0x7F
        // and above are refused.
        const uint32_t code = cell.kind() == PackedCell::codePoint ? cell.value() : 0;
        if (code != 0 && (code < 0x20 || code > 0x7E))
            return std::nullopt;

        const uint32_t identity = attributeIdentity(cell);
        // Decoding is skipped while neighbouring cells share an identity.
        if (!haveAttribute || identity != previousIdentity) {
            attribute = attributeOf(cell, arena);
            haveAttribute = true;
        }
        const bool link = linkAt(cell, col, 1);
        // The upper bound is exclusive: bounds 3 and 6 select columns 3, 4 and 5.
        const bool isSelected = selected && selected->lowerBound <= col && col < selected->upperBound;
        const bool hidden = isHidden(attribute, context);
        // Hidden cells put a space in the bytes, so their text does not reach the output at all.
        out.bytes[static_cast<size_t>(col)] = static_cast<char>(hidden || code == 0 ? 0x20 : code);

        // Equal identity, link, selection and hidden state give an equal style, so the run grows
        // without building one.
        if (!out.runs.empty() && identity == previousIdentity && link == previousLink && isSelected == previousSelected
            && hidden == previousHidden) {
            out.runs.back().end = col + 1;
            continue;
        }
        PlainRunStyle style = plainStyle(attribute, link, context);
        if (isSelected) {
            style.selectionBackground = context.selectionFillColor;
            // With no selected-text colour, only the foreground is recomputed; underline and
            // strikethrough keep the colours plainStyle gave them.
            if (const auto& selectedText = context.selectedTextForegroundColor) {
                style.foreground = style.shapeColor = PlainColor::color(*selectedText);
                if (style.underline)
                    style.underline->color = PlainColor::color(*selectedText);
                if (style.strikethrough)
                    style.strikethrough = PlainColor::color(*selectedText);
            } else {
                // The text's own colour, readable on the selection's fill.
                style.foreground = contrastedColor(style.shapeColor, PlainColor::color(context.selectionFillColor),
                                                   context);
            }
        }
        // Comes after the selection so that it overrides the selected text colour; the selection
        // fill and the background stay.
        if (hidden) {
            style.foreground = PlainColor::color(RenderColor::clear());
            style.underline.reset();
            style.strikethrough.reset();
        }
        // Different identities can still look alike: columns 0-2 and 3-4 with equal styles end up
        // as one run from 0 to 5.
        if (!out.runs.empty() && sameStyle(out.runs.back().style, style, context))
            out.runs.back().end = col + 1;
        else
            out.runs.push_back({col, col + 1, std::move(style)});
        // Stored even when the style merged into the previous run, since the quick test above
        // compares with the last cell, not with the run's first one.
        previousIdentity = identity;
        previousLink = link;
        previousSelected = isSelected;
        previousHidden = hidden;
    }
    return out;
}

} // namespace vorlith

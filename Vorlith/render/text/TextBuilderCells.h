#pragma once

// Cell reading shared by the plain and attributed row builds.

#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/buffer/PackedCell.h"
#include "Vorlith/render/text/SnapshotRenderContext.h"
#include "Vorlith/render/text/SnapshotSelectionResolver.h"

#include <optional>

namespace vorlith::TextBuilderCells {

inline constexpr uint32_t paletteBlankIdentity = 0x1000000;
inline constexpr uint32_t rgbBlankIdentity = 0x2000000;

// The packed attribute identity: the interned number of a character cell, or the background of
// a blank cell in its own range.
[[nodiscard]] constexpr uint32_t attributeIdentity(PackedCell cell) noexcept
{
    switch (cell.kind()) {
    case PackedCell::paletteBlank: return paletteBlankIdentity + (cell.value() & 0xFF);
    case PackedCell::rgbBlank: return rgbBlankIdentity + cell.value();
    default: return cell.attributeId();
    }
}

// The attribute of a cell: interned for character cells; the default foreground on the cell's
// background for blank cells.
[[nodiscard]] inline Attribute attributeOf(PackedCell cell, const CellArena& arena)
{
    return arena.cellAttribute(cell);
}

[[nodiscard]] constexpr bool isBlank(PackedCell cell) noexcept
{
    return cell.kind() >= PackedCell::paletteBlank || (cell.kind() == PackedCell::codePoint && cell.value() == 0);
}

[[nodiscard]] constexpr bool isExplicit(const Attribute::Color& c) noexcept
{
    return c.kind == Attribute::Color::Kind::ansi256 || c.kind == Attribute::Color::Kind::trueColor;
}

// Colours after the inverse swap (a default colour swaps in as the inverted default) and the
// frame font slot of an attribute.
struct SlotColors {
    Attribute::Color fg;
    Attribute::Color bg;
    int fontIndex = 0;
    bool boldBit = false;
};
[[nodiscard]] SlotColors resolveSlots(const Attribute& attribute, const SnapshotRenderContext& context) noexcept;

// Text drawn as nothing: concealed (SGR 8) always, blinking while the blink phase hides it.
[[nodiscard]] inline bool isHidden(const Attribute& attribute, const SnapshotRenderContext& context) noexcept
{
    return attribute.style.contains(CharacterStyle::invisible)
           || (attribute.style.contains(CharacterStyle::blink) && !context.textBlinkVisible);
}

// Which link cells of a row are highlighted: the hovered range on this row, or every cell with a
// hyperlink.
class LinkHighlighter {
public:
    LinkHighlighter(const SnapshotRenderContext& context, int64_t rowIndex) noexcept
    {
        const bool modifierOk = context.commandActive;
        switch (context.linkHighlightMode) {
        case LinkHighlightMode::hover:
        case LinkHighlightMode::hoverWithModifier:
            if (context.linkHighlightMode == LinkHighlightMode::hover || modifierOk)
                for (const LinkHighlightRange& r : context.linkHighlightRange)
                    if (r.row == rowIndex) {
                        range_ = r;
                        break;
                    }
            break;
        case LinkHighlightMode::always:
        case LinkHighlightMode::alwaysWithModifier:
            hyperlinks_ = context.enableOsc8Hyperlinks
                          && (context.linkHighlightMode == LinkHighlightMode::always || modifierOk);
            break;
        }
    }

    [[nodiscard]] bool operator()(PackedCell cell, int64_t col, int64_t width) const noexcept
    {
        if (hyperlinks_)
            return cell.payload() != 0;
        return range_ && range_->lower < range_->upper && range_->lower < col + width && col < range_->upper;
    }

private:
    std::optional<LinkHighlightRange> range_;
    bool hyperlinks_ = false;
};

} // namespace vorlith::TextBuilderCells

// Apart from the view's other sources: the protocol's placeholder cell and the text builder's
// share a name, so the two headers never meet in one file.
#include "Vorlith/view/KittyPlaceholderDecoding.h"

#include "Vorlith/protocols/kitty/KittyPlaceholders.h"

#include <vector>

namespace vorlith {

// Converts the previous cell into the protocol's type, lets the protocol decode this one, and
// converts the answer back. The result can be passed in as previous for the next cell of the row.
std::optional<KittyPlaceholderCellValues> decodeKittyPlaceholderCell(std::u32string_view text,
                                                                     const Attribute& attribute, int64_t row,
                                                                     int64_t col,
                                                                     const KittyPlaceholderCellValues* previous)
{
    // The empty test must come first, since text[0] is read right after it.
    if (text.empty() || static_cast<uint32_t>(text[0]) != kittyPlaceholderCharacter)
        return std::nullopt;
    const std::vector<uint32_t> scalars(text.begin(), text.end());
    std::optional<KittyPlaceholderCell> before;
    std::optional<Attribute::Color> previousForeground;
    // The outer optional tells whether there was a previous cell, the inner one whether that cell
    // had an underline colour. Without both levels, "no previous cell" and "previous cell without
    // an underline colour" would look the same.
    std::optional<std::optional<Attribute::Color>> previousUnderline;
    if (previous) {
        before = KittyPlaceholderCell{previous->row,
                                      previous->col,
                                      previous->imageId,
                                      previous->placementId,
                                      previous->placeholderRow,
                                      previous->placeholderCol,
                                      previous->msb};
        previousForeground = previous->foreground;
        previousUnderline = previous->underline;
    }
    const auto cell = KittyPlaceholderCell::decode(scalars, row, col, attribute.fg, attribute.underlineColor, before,
                                                   previousForeground, previousUnderline);
    if (!cell)
        return std::nullopt;
    // The two colours are taken from the attribute, not from the decoded cell, so the next call
    // can hand them to the decoder as the previous colours.
    return KittyPlaceholderCellValues{
        cell->row, cell->col,    cell->imageId,           cell->placementId, cell->placeholderRow, cell->placeholderCol,
        cell->msb, attribute.fg, attribute.underlineColor};
}

} // namespace vorlith

/*
 * Maps text cells back to rectangles of an image. KittyPlaceholderCell::decode reads a cell's
 * combining marks as row, column and high id byte, takes the rest of the ids from its colours, and
 * fills in omitted marks from the cell to its left. kittyPlaceholderPlacements walks the displayed
 * rows from left to right, because each decode needs the result of the one before it. It then
 * matches each decoded cell to a virtual placement in the snapshot, scales the image into that
 * placement's box and clips it to the one cell.
 */
#include "Vorlith/protocols/kitty/KittyPlaceholders.h"

#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/unicode/Utf8.h"

#include <algorithm>
#include <cmath>

// Unicode placeholder cells: which piece of a virtual placement a cell shows, and the image
// pieces of the displayed page.

namespace vorlith {

namespace {

// The row/column diacritics in the protocol's order; a diacritic's value is its position.
constexpr uint32_t diacritics[] = {
    0x305,   0x30D,   0x30E,   0x310,   0x312,   0x33D,   0x33E,   0x33F,   0x346,   0x34A,   0x34B,   0x34C,   0x350,
    0x351,   0x352,   0x357,   0x35B,   0x363,   0x364,   0x365,   0x366,   0x367,   0x368,   0x369,   0x36A,   0x36B,
    0x36C,   0x36D,   0x36E,   0x36F,   0x483,   0x484,   0x485,   0x486,   0x487,   0x592,   0x593,   0x594,   0x595,
    0x597,   0x598,   0x599,   0x59C,   0x59D,   0x59E,   0x59F,   0x5A0,   0x5A1,   0x5A8,   0x5A9,   0x5AB,   0x5AC,
    0x5AF,   0x5C4,   0x610,   0x611,   0x612,   0x613,   0x614,   0x615,   0x616,   0x617,   0x657,   0x658,   0x659,
    0x65A,   0x65B,   0x65D,   0x65E,   0x6D6,   0x6D7,   0x6D8,   0x6D9,   0x6DA,   0x6DB,   0x6DC,   0x6DF,   0x6E0,
    0x6E1,   0x6E2,   0x6E4,   0x6E7,   0x6E8,   0x6EB,   0x6EC,   0x730,   0x732,   0x733,   0x735,   0x736,   0x73A,
    0x73D,   0x73F,   0x740,   0x741,   0x743,   0x745,   0x747,   0x749,   0x74A,   0x7EB,   0x7EC,   0x7ED,   0x7EE,
    0x7EF,   0x7F0,   0x7F1,   0x7F3,   0x816,   0x817,   0x818,   0x819,   0x81B,   0x81C,   0x81D,   0x81E,   0x81F,
    0x820,   0x821,   0x822,   0x823,   0x825,   0x826,   0x827,   0x829,   0x82A,   0x82B,   0x82C,   0x82D,   0x951,
    0x953,   0x954,   0xF82,   0xF83,   0xF86,   0xF87,   0x135D,  0x135E,  0x135F,  0x17DD,  0x193A,  0x1A17,  0x1A75,
    0x1A76,  0x1A77,  0x1A78,  0x1A79,  0x1A7A,  0x1A7B,  0x1A7C,  0x1B6B,  0x1B6D,  0x1B6E,  0x1B6F,  0x1B70,  0x1B71,
    0x1B72,  0x1B73,  0x1CD0,  0x1CD1,  0x1CD2,  0x1CDA,  0x1CDB,  0x1CE0,  0x1DC0,  0x1DC1,  0x1DC3,  0x1DC4,  0x1DC5,
    0x1DC6,  0x1DC7,  0x1DC8,  0x1DC9,  0x1DCB,  0x1DCC,  0x1DD1,  0x1DD2,  0x1DD3,  0x1DD4,  0x1DD5,  0x1DD6,  0x1DD7,
    0x1DD8,  0x1DD9,  0x1DDA,  0x1DDB,  0x1DDC,  0x1DDD,  0x1DDE,  0x1DDF,  0x1DE0,  0x1DE1,  0x1DE2,  0x1DE3,  0x1DE4,
    0x1DE5,  0x1DE6,  0x1DFE,  0x20D0,  0x20D1,  0x20D4,  0x20D5,  0x20D6,  0x20D7,  0x20DB,  0x20DC,  0x20E1,  0x20E7,
    0x20E9,  0x20F0,  0x2CEF,  0x2CF0,  0x2CF1,  0x2DE0,  0x2DE1,  0x2DE2,  0x2DE3,  0x2DE4,  0x2DE5,  0x2DE6,  0x2DE7,
    0x2DE8,  0x2DE9,  0x2DEA,  0x2DEB,  0x2DEC,  0x2DED,  0x2DEE,  0x2DEF,  0x2DF0,  0x2DF1,  0x2DF2,  0x2DF3,  0x2DF4,
    0x2DF5,  0x2DF6,  0x2DF7,  0x2DF8,  0x2DF9,  0x2DFA,  0x2DFB,  0x2DFC,  0x2DFD,  0x2DFE,  0x2DFF,  0xA66F,  0xA67C,
    0xA67D,  0xA6F0,  0xA6F1,  0xA8E0,  0xA8E1,  0xA8E2,  0xA8E3,  0xA8E4,  0xA8E5,  0xA8E6,  0xA8E7,  0xA8E8,  0xA8E9,
    0xA8EA,  0xA8EB,  0xA8EC,  0xA8ED,  0xA8EE,  0xA8EF,  0xA8F0,  0xA8F1,  0xAAB0,  0xAAB2,  0xAAB3,  0xAAB7,  0xAAB8,
    0xAABE,  0xAABF,  0xAAC1,  0xFE20,  0xFE21,  0xFE22,  0xFE23,  0xFE24,  0xFE25,  0xFE26,  0x10A0F, 0x10A38, 0x1D185,
    0x1D186, 0x1D187, 0x1D188, 0x1D189, 0x1D1AA, 0x1D1AB, 0x1D1AC, 0x1D1AD, 0x1D242, 0x1D243, 0x1D244,
};
// An entry's position is its value, so a lost or added entry would shift all those after it. The
// count catches that, though not two entries that changed places.
static_assert(std::size(diacritics) == 297);

// Packs a colour into the number it carries as an id. A palette colour gives its index, which is
// kept in red; true colour 1, 2, 3 gives 0x010203 = 66,051; any other kind gives 0.
uint32_t colorId(const Attribute::Color& color)
{
    switch (color.kind) {
    case Attribute::Color::Kind::ansi256: return color.red;
    case Attribute::Color::Kind::trueColor:
        return (uint32_t{color.red} << 16) | (uint32_t{color.green} << 8) | uint32_t{color.blue};
    default: return 0;
    }
}

// Two absent colours are equal, an absent and a present one are not. The kind is compared too,
// since a palette index and a true colour can hold the same red byte.
bool sameColor(const std::optional<Attribute::Color>& a, const std::optional<Attribute::Color>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->kind == b->kind && a->red == b->red && a->green == b->green && a->blue == b->blue;
}

} // namespace

const std::unordered_map<uint32_t, int64_t>& kittyPlaceholderDiacritics()
{
    // A function-local static is built on the first call, and the language makes that safe when
    // several threads arrive at once. 0x305 maps to 0, 0x30D to 1, 0x30E to 2.
    static const std::unordered_map<uint32_t, int64_t> table = [] {
        std::unordered_map<uint32_t, int64_t> map;
        for (size_t i = 0; i < std::size(diacritics); ++i)
            map.emplace(diacritics[i], static_cast<int64_t>(i));
        return map;
    }();
    return table;
}

std::optional<KittyPlaceholderCell>
KittyPlaceholderCell::decode(std::span<const uint32_t> scalars, int64_t row, int64_t col,
                             const Attribute::Color& foreground, const std::optional<Attribute::Color>& underline,
                             const std::optional<KittyPlaceholderCell>& previous,
                             const std::optional<Attribute::Color>& previousForeground,
                             const std::optional<std::optional<Attribute::Color>>& previousUnderline)
{
    if (scalars.empty() || scalars[0] != kittyPlaceholderCharacter)
        return std::nullopt;
    const auto& table = kittyPlaceholderDiacritics();
    int64_t values[3] = {0, 0, 0};
    int found = 0;
    // Scalars that are not in the table are skipped without using up a slot, and marks after the
    // third match are ignored.
    for (size_t i = 1; i < scalars.size() && found < 3; ++i)
        if (const auto it = table.find(scalars[i]); it != table.end())
            values[found++] = it->second;

    // The previous cell's colours: given apart, or the same as this cell's when only its
    // decoded ids are known (they are taken from the colours).
    bool inherits = false;
    // Inheriting needs the direct left neighbour in the same row with the same colours. A gap of
    // one column or a change of colour starts afresh.
    if (previous && previous->row == row && previous->col + 1 == col) {
        // Without the earlier colour, the low 24 bits of the earlier image id stand in for it, as
        // they were taken from that colour; the top byte came from a mark and is left out.
        const bool foregroundMatches = previousForeground ? sameColor(previousForeground, foreground)
                                                          : previous->imageId % (1u << 24) == colorId(foreground);
        // The outer optional tells whether the earlier underline is known, the inner one whether
        // there was any. A known absence therefore matches a cell without an underline colour.
        const bool underlineMatches = previousUnderline
                                          ? sameColor(*previousUnderline, underline)
                                          : previous->placementId == (underline ? colorId(*underline) : 0);
        inherits = foregroundMatches && underlineMatches;
    }
    KittyPlaceholderCell cell;
    cell.row = row;
    cell.col = col;
    switch (found) {
    case 0:
        // With no marks the cell continues the run: after row 2, column 4 comes row 2, column 5
        // with the same high byte. Without a neighbour to inherit from, it is row 0, column 0.
        if (inherits) {
            cell.placeholderRow = previous->placeholderRow;
            cell.placeholderCol = previous->placeholderCol + 1;
            cell.msb = previous->msb;
        }
        break;
    case 1:
        cell.placeholderRow = values[0];
        // A row mark alone continues the run only if it names the neighbour's row; otherwise the
        // column and the high byte stay 0.
        if (inherits && previous->placeholderRow == values[0]) {
            cell.placeholderCol = previous->placeholderCol + 1;
            cell.msb = previous->msb;
        }
        break;
    case 2:
        cell.placeholderRow = values[0];
        cell.placeholderCol = values[1];
        // Row and column are explicit, so just the high byte is left to inherit, and only when
        // they name the very next piece. After row 2, column 4, marks 2 and 5 take it over, while
        // 2 and 7 leave it 0.
        if (inherits && previous->placeholderRow == values[0] && previous->placeholderCol + 1 == values[1])
            cell.msb = previous->msb;
        break;
    default:
        cell.placeholderRow = values[0];
        cell.placeholderCol = values[1];
        cell.msb = values[2];
        break;
    }
    // The high byte is held to 255 because marks can count up to 296, and a larger value would
    // lose its upper bits in the shift. Mark 2 with true colour 0, 0, 42 gives 2 * 16,777,216 + 42
    // = 33,554,474.
    cell.imageId = static_cast<uint32_t>(std::min<int64_t>(cell.msb, 255)) << 24 | (colorId(foreground) & 0xFFFFFF);
    // 0 means that no placement is named; the match in kittyPlaceholderPlacements then accepts any
    // placement of the image.
    cell.placementId = underline ? colorId(*underline) & 0xFFFFFF : 0;
    return cell;
}

std::optional<KittyPlaceholderCell>
KittyPlaceholderCell::decode(std::string_view text, int64_t row, int64_t col, const Attribute::Color& foreground,
                             const std::optional<Attribute::Color>& underline,
                             const std::optional<KittyPlaceholderCell>& previous,
                             const std::optional<Attribute::Color>& previousForeground,
                             const std::optional<std::optional<Attribute::Color>>& previousUnderline)
{
    const std::vector<uint32_t> scalars = utf8Scalars(text);
    return decode(scalars, row, col, foreground, underline, previous, previousForeground, previousUnderline);
}

std::vector<TerminalKittyPlaceholderPlacement> kittyPlaceholderPlacements(Terminal& terminal,
                                                                          const KittyGraphicsRenderSnapshot& snapshot,
                                                                          int64_t cellWidth, int64_t cellHeight)
{
    std::vector<TerminalKittyPlaceholderPlacement> result;
    if (cellWidth <= 0 || cellHeight <= 0)
        return result;
    // Points into snapshot.placements, which has to stay unchanged while this runs. The order is
    // kept, so the earliest match in the snapshot wins below.
    std::vector<const KittyGraphicsRenderPlacement*> virtuals;
    for (const auto& p : snapshot.placements)
        if (p.isVirtual)
            virtuals.push_back(&p);
    if (virtuals.empty())
        return result;
    const double cw = static_cast<double>(cellWidth);
    const double ch = static_cast<double>(cellHeight);
    Buffer& b = terminal.buffer();
    const CellArena& arena = *b.cellArena();
    for (int64_t r = 0; r < terminal.rows(); ++r) {
        // yDisp is the buffer line shown at the top, so a scrolled view resolves to the lines on
        // display. Rows outside the buffer are passed over.
        const int64_t absolute = b.yDisp() + r;
        if (absolute < 0 || absolute >= b.lines().count())
            continue;
        BufferLine& line = b.ensureLine(absolute);
        // Declared inside the row loop so that no run carries over from the end of one row to the
        // next.
        std::optional<KittyPlaceholderCell> previous;
        std::optional<Attribute::Color> previousForeground;
        std::optional<Attribute::Color> previousUnderline;
        const int64_t columns = std::min<int64_t>(line.count(), terminal.cols());
        for (int64_t c = 0; c < columns; ++c) {
            const PackedCell packed = line.packedCell(c);
            const Attribute& attribute = arena.attribute(packed.attributeId());
            const std::vector<uint32_t> scalars = arena.scalars(packed);
            auto cell = KittyPlaceholderCell::decode(scalars, r, c, attribute.fg, attribute.underlineColor, previous,
                                                     previousForeground, previousUnderline);
            // Stored even when the cell was no placeholder: the empty value breaks the run, so the
            // cell after ordinary text inherits nothing.
            previous = cell;
            previousForeground = attribute.fg;
            previousUnderline = attribute.underlineColor;
            if (!cell)
                continue;
            const KittyGraphicsRenderPlacement* placement = nullptr;
            // The piece must also lie inside the placement's grid: a box of 4 columns has pieces 0
            // to 3, and a cell asking for column 4 finds no match there.
            for (const auto* p : virtuals)
                if (p->imageId == cell->imageId && (cell->placementId == 0 || p->placementId == cell->placementId)
                    && p->geometry.rows > cell->placeholderRow && p->geometry.columns > cell->placeholderCol) {
                    placement = p;
                    break;
                }
            if (!placement || !snapshot.imagesById.contains(placement->imageId))
                continue;
            const auto& source = placement->visibleSource;
            if (source.width <= 0 || source.height <= 0)
                continue;
            const double boxWidth = static_cast<double>(placement->geometry.columns) * cw;
            const double boxHeight = static_cast<double>(placement->geometry.rows) * ch;
            const double sw = static_cast<double>(source.width);
            const double sh = static_cast<double>(source.height);
            // The smaller ratio keeps the image's proportions and fits it wholly in the box. A 100
            // x 50 source in 4 columns and 2 rows of 10 x 20 pixel cells has a 40 x 40 box, so the
            // scale is min(0.4, 0.8) = 0.4 and the image becomes 40 x 20.
            const double scale = std::min(boxWidth / sw, boxHeight / sh);
            if (!std::isfinite(scale) || scale <= 0)
                continue;
            // Where the whole image would start on the page, worked back from this cell's place in
            // the box. In that example, with no pixel offset, piece row 0, column 1 at r = 5, c =
            // 7 gives left = 0 + 6 * 10 = 60 and top = 10 + 5 * 20 = 110.
            const double left = (boxWidth - sw * scale) / 2 + static_cast<double>(placement->pixelOffsetX)
                                + static_cast<double>(c - cell->placeholderCol) * cw;
            const double top = (boxHeight - sh * scale) / 2 + static_cast<double>(placement->pixelOffsetY)
                               + static_cast<double>(r - cell->placeholderRow) * ch;
            // The overlap of the image with this one cell. The cell spans 70 to 80 by 100 to 120
            // and the image 60 to 100 by 110 to 130, which leaves 70 to 80 by 110 to 120.
            const double startX = std::max(left, static_cast<double>(c) * cw);
            const double startY = std::max(top, static_cast<double>(r) * ch);
            const double endX = std::min(left + sw * scale, static_cast<double>(c + 1) * cw);
            const double endY = std::min(top + sh * scale, static_cast<double>(r + 1) * ch);
            // A cell wholly in the margin around the centred image shows nothing. Were the box 4
            // rows high, the image would start 30 pixels down and row 0 would be empty. The
            // negated form also drops NaN.
            if (!(startX < endX && startY < endY))
                continue;
            TerminalKittyPlaceholderPlacement piece;
            piece.imageId = placement->imageId;
            piece.token = placement->token;
            piece.insertionOrder = placement->insertionOrder;
            piece.destination = {startX, startY, endX - startX, endY - startY};
            // Undoes the shift and the scale to get image pixels, then adds the visible source's
            // origin. The example yields x = (70 - 60) / 0.4 = 25, y = 0 and a 25 x 25 piece.
            piece.source = {(startX - left) / scale + static_cast<double>(source.x),
                            (startY - top) / scale + static_cast<double>(source.y), (endX - startX) / scale,
                            (endY - startY) / scale};
            result.push_back(piece);
        }
    }
    return result;
}

} // namespace vorlith

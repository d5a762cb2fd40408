// The general row build: attributed segments of equal cell width, and the cells the renderer
// draws itself.

#include "Vorlith/render/text/SnapshotTextBuilder.h"
#include "Vorlith/render/colors/MinimumContrast.h"
#include "Vorlith/render/text/TextBuilderCells.h"
#include "Vorlith/unicode/Unicode.h"
#include "Vorlith/unicode/UnicodeProperties.h"
#include "Vorlith/unicode/Utf8.h"

namespace vorlith {

namespace {

using namespace TextBuilderCells;

bool isPowerlineScalar(char32_t s) noexcept { return (s >= 0xE0B0 && s <= 0xE0C3) || s == 0xE0D6 || s == 0xE0D7; }

// Spans two Unicode blocks, box drawing up to U+257F and block elements from U+2580;
// attributedSegments separates them when it picks the output list.
bool isBoxOrBlock(char32_t s) noexcept { return s >= 0x2500 && s <= 0x259F; }

// Used for bidi rows, where a single scalar in these ranges gets a segment of its own. The last
// range stops at U+FEFC and so leaves out U+FEFF.
bool isArabicScript(char32_t s) noexcept
{
    return (s >= 0x0600 && s <= 0x06FF) || (s >= 0x0750 && s <= 0x077F) || (s >= 0x0870 && s <= 0x08FF)
           || (s >= 0xFB50 && s <= 0xFDFF) || (s >= 0xFE70 && s <= 0xFEFC);
}

// Has to agree with what appendUtf16 writes, because these counts become the entries that map text
// units to cells.
int utf16Length(char32_t s) noexcept { return s > 0xFFFF ? 2 : 1; }

void appendUtf16(std::u16string& out, char32_t s)
{
    if (s > 0xFFFF) {
        // For U+1F600, v is 0xF600: the upper bits 0x3D give 0xD83D and the lower ten bits 0x200
        // give 0xDE00.
        const char32_t v = s - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(s));
    }
}

// The first character of a cell's text, as scalars (a space when it has none).
void cellCharacter(const TerminalSnapshot::Row& row, PackedCell cell, int64_t col, std::u32string& out)
{
    out.clear();
    if (cell.kind() == PackedCell::codePoint && cell.value() != 0) {
        // A value that is no Unicode scalar is replaced by U+FFFD before it can reach the UTF-16
        // conversion.
        out.push_back(isUnicodeScalar(cell.value()) ? static_cast<char32_t>(cell.value()) : U'\uFFFD');
        return;
    }
    if (cell.kind() == PackedCell::grapheme) {
        // Cluster text is looked up by logical column; when the row has no entry for it, the cell
        // falls through to the space below.
        if (const auto it = row.resolvedText.find(col); it != row.resolvedText.end()) {
            const std::vector<uint32_t> scalars = utf8Scalars(it->second);
            for (const uint32_t s : firstGraphemeCluster(scalars))
                out.push_back(static_cast<char32_t>(s));
        }
    }
    if (out.empty())
        out.push_back(U' ');
}

// The ordinal counts cells within one segment and starts again at 0 with the next.
struct OpenSegment {
    ViewLineSegment segment;
    int64_t nextOrdinal = 0;
};

// The walk's state for one row.
class SegmentWalk {
public:
    explicit SegmentWalk(AttributedRow& out) : out_(out) {}

    [[nodiscard]] bool isOpen() const noexcept { return open_.has_value(); }
    [[nodiscard]] int64_t openWidth() const noexcept { return open_ ? open_->segment.columnWidth : 0; }

    // Replaces whatever was open without storing it, so close has to come first.
    void open(int64_t column, int64_t width)
    {
        open_.emplace();
        open_->segment.column = column;
        open_->segment.columnWidth = width;
    }

    // Appends text with attributes; each listed character takes the next cell ordinal.
    void append(const std::u16string& text, const std::shared_ptr<const SnapshotTextAttributes>& attributes,
                const std::vector<int>& lengths)
    {
        // Needs an open segment; flush and appendSpace check for one, and the isolated path opens
        // it just before.
        ViewLineSegment& s = open_->segment;
        if (!text.empty()) {
            const auto start = static_cast<int64_t>(s.text.size());
            s.text += text;
            const auto length = static_cast<int64_t>(text.size());
            // Comparing pointers first avoids the full comparison in the common case where both
            // runs share one cached object.
            if (!s.runs.empty() && s.runs.back().start + s.runs.back().length == start
                && (s.runs.back().attributes == attributes || *s.runs.back().attributes == *attributes))
                s.runs.back().length += length;
            else
                s.runs.push_back({start, length, attributes});
        }
        ++s.characterCount;
        for (const int n : lengths) {
            // Every UTF-16 unit gets the ordinal of its cell, and a length of 0 still adds one
            // entry. Lengths 1, 2, 1 give 0, 1, 1, 2.
            for (int i = 0; i < (n > 0 ? n : 1); ++i)
                s.utf16ToCellOrdinal.push_back(open_->nextOrdinal);
            ++open_->nextOrdinal;
        }
    }

    // Writes the collected text with the attributes passed in, which must be those it was
    // collected under; callers therefore flush before they change runAttributes. On the first cell
    // these are still null, but nothing is pending, so append is not reached.
    void flush(const std::shared_ptr<const SnapshotTextAttributes>& attributes)
    {
        if (!pendingText.empty() && open_)
            append(pendingText, attributes, pendingLengths);
        pendingText.clear();
        pendingLengths.clear();
    }

    // Does not write pending text, which would otherwise slip into the next segment, so flush goes
    // first. A segment that received nothing is dropped.
    void close()
    {
        if (open_ && open_->segment.characterCount > 0)
            out_.segments.push_back(std::move(open_->segment));
        open_.reset();
    }

    // Text of consecutive cells that share a RunKey, with one length per cell in UTF-16 units.
    std::u16string pendingText;
    std::vector<int> pendingLengths;

private:
    AttributedRow& out_;
    std::optional<OpenSegment> open_;
};

// Everything that decides a run's attributes. While the key stays equal, runAttributes is reused;
// the fallback is included so that a change of font or placement starts a new run.
struct RunKey {
    uint32_t identity = 0;
    bool link = false;
    bool selected = false;
    bool hidden = false;
    bool shape = false;
    std::optional<SnapshotTextBuilder::GlyphFallback> fallback;
    friend bool operator==(const RunKey&, const RunKey&) = default;
};

} // namespace

AttributedRow SnapshotTextBuilder::attributedSegments(const TerminalSnapshot::Row& row, int64_t rowIndex,
                                                      const SnapshotRenderContext& context,
                                                      const std::vector<BidiVisualCell>* bidiLayout)
{
    AttributedRow out;
    const BufferLine& line = *row.line;
    const CellArena& arena = line.arena();
    const auto selected = context.selection.selectedColumns(rowIndex);
    const LinkHighlighter linkAt(context, rowIndex);
    // With custom glyphs on, the renderer's own items take their colour from shapeColor directly,
    // so the text runs need no separate colour for these characters.
    const bool shapeColoursApply = !context.customBlockGlyphs && context.minimumContrastRatio > 1;

    SegmentWalk walk(out);
    std::shared_ptr<const SnapshotTextAttributes> runAttributes;
    // Points into packedAttributeCache_. Inserting into an unordered_map does not move its
    // elements, so the pointer survives later insertions but not a clearing of the cache.
    const AttributesPtr* base = nullptr;
    std::optional<RunKey> previousKey;
    std::optional<KittyPlaceholderCell> previousPlaceholder;
    Attribute attribute;
    uint32_t previousIdentity = 0;
    bool previousLink = false;
    bool haveCell = false;
    std::u32string character;

    // The visual column, used for segments and drawn items, while col is the logical one used for
    // cell, link and selection lookups. Without a bidi layout the two stay equal.
    int64_t x = 0;
    const size_t visualCount = bidiLayout ? bidiLayout->size() : 0;
    int64_t col = 0;
    for (size_t visual = 0;; ++visual) {
        // 1. Which cell.
        const BidiVisualCell* bidiCell = nullptr;
        if (bidiLayout) {
            if (visual >= visualCount)
                break;
            bidiCell = &(*bidiLayout)[visual];
            col = bidiCell->logicalCol;
        } else if (col >= context.cols) {
            break;
        }
        const PackedCell cell = line.packedCell(col);
        // The width also widens the selection test below: a wide cell at column 4 covers 4 and 5,
        // so a selection that starts at 5 includes it.
        const int64_t width = cell.isWide() ? 2 : 1;

        // 2-4. Attribute, link flag and the base attributes of this identity.
        const uint32_t identity = attributeIdentity(cell);
        if (!haveCell || identity != previousIdentity)
            attribute = attributeOf(cell, arena);
        const bool link = linkAt(cell, col, width);
        if (!haveCell || identity != previousIdentity || link != previousLink) {
            // Has to run before the lookup: the cache key does not contain the context, and
            // clearing afterwards would leave base pointing at a destroyed entry.
            resetContextCaches(context);
            base = &baseAttributes(identity, link, attribute, context);
        }
        haveCell = true;
        previousIdentity = identity;
        previousLink = link;

        // 5. Segment of this width.
        if (!walk.isOpen() || walk.openWidth() != width) {
            walk.flush(runAttributes);
            walk.close();
            walk.open(x, width);
        }

        // 6-9.
        const bool isSelected = selected && selected->lowerBound < col + width && col < selected->upperBound;
        const bool hidden = isHidden(attribute, context);
        // The layout's character replaces the cell's own text, cut to its first cluster like the
        // text of any other cell.
        if (bidiCell && bidiCell->display) {
            const std::vector<uint32_t> scalars(bidiCell->display->begin(), bidiCell->display->end());
            character.clear();
            for (const uint32_t s : firstGraphemeCluster(scalars))
                character.push_back(static_cast<char32_t>(s));
            if (character.empty())
                character.push_back(U' ');
        } else {
            cellCharacter(row, cell, col, character);
        }
        const char32_t scalar = character.empty() ? 0 : character[0];
        const bool customScalar = isPowerlineScalar(scalar) || isBoxOrBlock(scalar);
        const bool shape = shapeColoursApply && customScalar;
        std::optional<GlyphFallback> fallback;
        // The provider is not asked for hidden cells, which show a space, nor for characters drawn
        // as custom glyphs. The question is put with the base font, not with the font of the
        // previous run.
        if (context.glyphFallbackProvider && !hidden && !(context.customBlockGlyphs && customScalar))
            fallback = glyphFallback(character, (*base)->font, context);

        // 10. Run.
        RunKey key{identity, link, isSelected, hidden, shape, fallback};
        // The old run's text is written out before runAttributes is replaced, or it would take the
        // new run's look.
        if (!previousKey || !(*previousKey == key)) {
            walk.flush(runAttributes);
            // An ordinary run shares the cached object. The others work on a copy, because the
            // cached one is const and serves other cells too.
            if (!shape && !isSelected && !hidden && !fallback) {
                runAttributes = *base;
            } else {
                auto made = std::make_shared<SnapshotTextAttributes>(**base);
                if (shape)
                    made->foreground = shapeColor(**base, context);
                // The order of these steps matters: selection overrides the shape colour, and
                // hidden overrides both.
                if (isSelected) {
                    made->selectionBackgroundColor = context.selectionFillColor;
                    if (const auto& selectedText = context.selectedTextForegroundColor) {
                        made->foreground = *selectedText;
                        made->shapeColor = *selectedText;
                        // Recolours only lines the text already has; setting the colour
                        // unconditionally would add an underline colour to text that has none.
                        if (made->underlineColor)
                            made->underlineColor = *selectedText;
                        if (made->strikethroughColor)
                            made->strikethroughColor = *selectedText;
                    } else {
                        // The text's own colour, readable on the selection's fill.
                        made->foreground = MinimumContrast::contrastAdjusted(
                            made->shapeColor.value_or(made->foreground), context.minimumContrastRatio,
                            context.selectionFillColor);
                    }
                }
                // The selection background is left in place, so a hidden cell still shows as
                // selected.
                if (hidden) {
                    made->foreground = RenderColor::clear();
                    made->underlineColor.reset();
                    made->underlineStyle = PlatformUnderline::none;
                    made->strikethroughColor.reset();
                    made->strikethroughStyle = 0;
                    made->engineUnderlineStyle.reset();
                }
                if (fallback) {
                    made->font = fallback->font;
                    made->glyphPolicy = fallback->policy;
                }
                runAttributes = std::move(made);
            }
            previousKey = std::move(key);
        }

        // 11. Content.
        const auto appendSpace = [&] {
            // A cell drawn by other means leaves a space in the text, which keeps the ordinals in
            // step with the cells. Pending text is flushed first so that it stays ahead of that
            // space.
            walk.flush(runAttributes);
            if (walk.isOpen())
                walk.append(u" ", runAttributes, {1});
        };
        std::optional<KittyPlaceholderCell> placeholder;
        // Every scalar of U+2580-U+259F has rectangles in the block-element table.
        if (context.customBlockGlyphs && !hidden && customScalar) {
            const auto column = static_cast<int>(x);
            const auto w = static_cast<int>(width);
            const auto codePoint = static_cast<uint32_t>(scalar);
            // Taken from the run's attributes, not the base ones, so that a selected-text colour
            // reaches the drawn shape as well.
            const QColor color = shapeColor(*runAttributes, context).toQColor();
            if (isPowerlineScalar(scalar))
                out.powerlineGlyphs.push_back({column, w, codePoint, color});
            else if (scalar <= 0x257F)
                out.boxDrawings.push_back({column, w, codePoint, color});
            else if (const auto* rects = blockElementRects(codePoint))
                out.blockElements.push_back({column, w, codePoint, *rects, color});
            appendSpace();
        } else if (context.kittyPlaceholders
                   && (placeholder = context.kittyPlaceholders(
                           character, attribute, rowIndex, x, previousPlaceholder ? &*previousPlaceholder : nullptr))) {
            out.placeholders.push_back(*placeholder);
            appendSpace();
        } else if (!hidden && bidiLayout && (character.size() >= 2 || isArabicScript(scalar))) {
            // Shaped alone, in a segment of its own, with a font that has it.
            walk.flush(runAttributes);
            // The segment opened above for this cell may still be empty, in which case close
            // discards it and the new one starts at the same column.
            walk.close();
            walk.open(x, width);
            auto isolated = runAttributes;
            // A provider's fallback has already set the font; otherwise one that draws the whole
            // cluster is looked up here.
            if (!fallback) {
                FontPtr font = fallbackFont(character, runAttributes->font, context);
                if (font != runAttributes->font) {
                    // Copied because runAttributes goes on serving later cells with the same key.
                    auto withFont = std::make_shared<SnapshotTextAttributes>(*runAttributes);
                    withFont->font = font;
                    isolated = std::move(withFont);
                }
            }
            std::u16string text;
            int units = 0;
            for (const char32_t s : character) {
                appendUtf16(text, s);
                units += utf16Length(s);
            }
            // A single length makes the whole cluster one cell ordinal, however many scalars it
            // has.
            walk.append(text, isolated, {units});
            walk.close();
        } else {
            // Replaces the text itself as well as its colour, so the segment does not carry the
            // hidden characters.
            if (hidden) {
                character.assign(1, U' ');
            }
            int units = 0;
            for (const char32_t s : character) {
                appendUtf16(walk.pendingText, s);
                units += utf16Length(s);
            }
            // Text-default emoji keep their text presentation.
            if (!fallback && !hidden && character.size() == 1 && scalar > 0xFF
                && UnicodeProperties::isTextPresentationEmoji(scalar)) {
                // U+FE0E is the variation selector that asks for text presentation. It is counted
                // in units so that it maps to the same cell as the character before it.
                walk.pendingText.push_back(u'\uFE0E');
                ++units;
            }
            walk.pendingLengths.push_back(units);
        }
        // Empty after any other kind of cell, so the callback receives a previous placeholder only
        // when the cell visited just before was one.
        previousPlaceholder = placeholder;

        // 12. Advance.
        x += width;
        if (!bidiLayout)
            col += width;
    }
    // The last run is still pending when the loop ends and has to be written before its segment is
    // stored.
    walk.flush(runAttributes);
    walk.close();
    return out;
}

// A hit ignores the attribute passed in, so it must be the one decoded from this identity. The
// returned reference holds until the cache is cleared.
const SnapshotTextBuilder::AttributesPtr& SnapshotTextBuilder::baseAttributes(uint32_t identity, bool withUrl,
                                                                              const Attribute& attribute,
                                                                              const SnapshotRenderContext& context)
{
    // The identity is widened before the shift so that its top bit is kept. Identity 5 gives key
    // 10 without a link and 11 with one.
    const uint64_t key = (uint64_t{identity} << 1) | (withUrl ? 1 : 0);
    auto it = packedAttributeCache_.find(key);
    if (it == packedAttributeCache_.end())
        it = packedAttributeCache_
                 .emplace(key,
                          std::make_shared<const SnapshotTextAttributes>(textAttributes(attribute, withUrl, context)))
                 .first;
    return it->second;
}

} // namespace vorlith

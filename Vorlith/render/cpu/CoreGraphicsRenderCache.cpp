/*
 * Turns segments of terminal text into positioned glyph runs ready for drawing and remembers the
 * results. prepareSegment asks cachedLine, which builds a key from the text and attributes and
 * looks it up in one of two maps, chosen by text length. On a miss, shape goes through the
 * attribute runs, gets each one's glyphs from a further cache of single runs, and joins them along
 * one pen position. The caches are bounded, and a full one is emptied entirely before the next
 * entry goes in. Finished lines are held by shared pointers, so one already handed out outlives
 * such a clearing.
 */
#include "Vorlith/render/cpu/CoreGraphicsRenderCache.h"

#include <QStringView>

#include <algorithm>
#include <utility>

namespace vorlith {

namespace {

// The map's line for the key, shaped on a miss; a full map is emptied first.
template <typename Map, typename Key, typename Shape>
std::shared_ptr<const ShapedLine> lineFor(Map& lines, Key key, size_t limit, const Shape& shape)
{
    if (const auto it = lines.find(key); it != lines.end())
        return it->second;
    // Checked only after a miss, so finding an existing entry never empties the map.
    if (lines.size() >= limit)
        lines.clear();
    std::shared_ptr<const ShapedLine> line = shape();
    lines.emplace(std::move(key), line);
    return line;
}

} // namespace

int64_t cellOrdinalAt(const std::vector<int64_t>& map, int64_t index) noexcept
{
    // An empty map has no last entry to fall back on, so this has to come before back() is read.
    if (map.empty())
        return 0;
    if (index >= 0 && static_cast<size_t>(index) < map.size())
        return map[static_cast<size_t>(index)];
    // Reached by negative indices as well as those past the end. The lower bound of 0 matters when
    // the last entry itself is negative.
    return std::max<int64_t>(0, map.back());
}

CellOrdinalRange cellRange(int64_t location, int64_t length, const std::vector<int64_t>& utf16ToCellOrdinal) noexcept
{
    if (length <= 0)
        return {};
    const int64_t lower = cellOrdinalAt(utf16ToCellOrdinal, location);
    // Looks up the last unit and adds one, not the unit after it, because several units can share
    // a cell. With the map {0, 0, 1, 2}, location 1 and length 2 read ordinals 0 and 1 and give
    // the range 0 to 2.
    const int64_t upper = cellOrdinalAt(utf16ToCellOrdinal, location + length - 1) + 1;
    // Keeps at least one cell even when the map's ordinals run backwards over the range.
    return {lower, std::max(upper, lower + 1)};
}

PreparedRun prepareRun(const ShaperGlyphRun& glyphRun, int64_t utf16Offset, int64_t utf16Length,
                       const std::shared_ptr<const SnapshotTextAttributes>& attributes,
                       const std::vector<int64_t>& utf16ToCellOrdinal)
{
    PreparedRun run;
    run.font = glyphRun.font;
    run.glyphs = glyphRun.glyphs;
    run.positions = glyphRun.positions;
    run.stringIndices.reserve(glyphRun.stringIndices.size());
    // The shaper counts from the start of the attribute run's text; adding the offset makes the
    // indices count from the start of the segment.
    for (const int index : glyphRun.stringIndices)
        run.stringIndices.push_back(utf16Offset + index);
    const SnapshotTextAttributes& a = *attributes;
    run.foregroundColor = a.foreground;
    // A selection replaces the run's own background and counts as explicit, even if the run had
    // only the default one.
    if (a.selectionBackgroundColor) {
        run.backgroundColor = a.selectionBackgroundColor;
        run.hasExplicitBackground = true;
    } else {
        run.backgroundColor = a.background;
        run.hasExplicitBackground = a.explicitBackground;
    }
    run.glyphPolicy = a.glyphPolicy;
    run.hasDecorations = a.underlineStyle != 0 || a.strikethroughStyle != 0;
    // Covers the whole attribute run; shape narrows it afterwards when several fonts split the
    // run.
    run.sourceCells = cellRange(utf16Offset, utf16Length, utf16ToCellOrdinal);
    run.attributes = attributes;
    return run;
}

CoreGraphicsRenderCache::CoreGraphicsRenderCache(FontLookup& lookup) : shaper_(lookup) {}

QColor CoreGraphicsRenderCache::color(const RenderColor& c)
{
    if (const auto it = colors_.find(c); it != colors_.end())
        return it->second;
    if (colors_.size() >= colorLimit)
        colors_.clear();
    const QColor made = c.toQColor();
    colors_.emplace(c, made);
    // Returned by value, so a later clearing of the map cannot invalidate it.
    return made;
}

size_t CoreGraphicsRenderCache::LineKeyHash::operator()(const LineKey& k) const noexcept
{
    // Only part of the attributes goes into the hash. Keys that differ elsewhere, say in
    // background, share a bucket and are told apart by the full comparison.
    size_t h = std::hash<std::u16string>{}(k.text) ^ (std::hash<uint64_t>{}(k.fallbackTag) * 31);
    for (const auto& [start, attributes] : k.runs)
        h = h * 1099511628211ULL
            ^ (static_cast<size_t>(start) + std::hash<RenderColor>{}(attributes.foreground)
               + std::hash<const void*>{}(attributes.font.get()));
    return h;
}

size_t CoreGraphicsRenderCache::RowLineKeyHash::operator()(const RowLineKey& k) const noexcept
{
    return LineKeyHash{}(k.line) ^ (std::hash<const void*>{}(k.normalFont.get()) * 31)
           ^ (k.utf16ToCellOrdinal.empty() ? 0 : static_cast<size_t>(k.utf16ToCellOrdinal.back()) << 7);
}

size_t CoreGraphicsRenderCache::RunKeyHash::operator()(const RunKey& k) const noexcept
{
    return std::hash<std::u16string>{}(k.text) ^ (std::hash<const void*>{}(k.font.get()) * 31);
}

// The pointer leads into runs_ and stays valid until a later miss clears that map, so a caller has
// to finish with it before asking for the next run. Growth of the map alone does not move its
// elements.
const ShaperRun* CoreGraphicsRenderCache::shapedRun(QStringView text, const FontPtr& font)
{
    RunKey key{std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())), font};
    if (const auto it = runs_.find(key); it != runs_.end())
        return &it->second;
    auto shaped = shaper_.shapeUncached(text, font);
    // A failure is not stored, so the same text is tried again the next time it is asked for.
    if (!shaped)
        return nullptr;
    if (runs_.size() >= runLimit)
        runs_.clear();
    return &runs_.emplace(std::move(key), std::move(*shaped)).first->second;
}

std::shared_ptr<ShapedLine> CoreGraphicsRenderCache::shape(const ViewLineSegment& segment, const FontPtr& normalFont)
{
    ++shapedLines_;
    auto line = std::make_shared<ShapedLine>();
    const QStringView text(segment.text.data(), static_cast<qsizetype>(segment.text.size()));
    double pen = 0;
    for (const AttributeRun& attributeRun : segment.runs) {
        // A run that is empty or reaches outside the text is skipped without moving the pen, so
        // the following run takes its place.
        if (attributeRun.length < 1 || attributeRun.start < 0
            || attributeRun.start + attributeRun.length > static_cast<int64_t>(segment.text.size()))
            continue;
        const FontPtr& font = attributeRun.attributes->font ? attributeRun.attributes->font : normalFont;
        const ShaperRun* shaped = shapedRun(text.mid(attributeRun.start, attributeRun.length), font);
        if (!shaped)
            continue;
        // Glyph runs split by font follow each other in string order: each covers the text from
        // its first character to the next run's.
        const auto& glyphRuns = shaped->glyphRuns;
        for (size_t k = 0; k < glyphRuns.size(); ++k) {
            PreparedRun run = prepareRun(glyphRuns[k], attributeRun.start, attributeRun.length, attributeRun.attributes,
                                         segment.utf16ToCellOrdinal);
            if (glyphRuns.size() > 1 && !glyphRuns[k].stringIndices.empty()) {
                // The smallest index is searched for because glyphs need not be in string order,
                // as in right-to-left text.
                const int64_t from = *std::min_element(run.stringIndices.begin(), run.stringIndices.end());
                int64_t to = attributeRun.start + attributeRun.length;
                // For an attribute run at 4 of length 6 whose second glyph run starts at index 3,
                // the first covers units 4 to 7 and the second 7 to 10. The next run's indices are
                // still relative to the attribute run, so its start is added; those in run were
                // shifted by prepareRun.
                if (k + 1 < glyphRuns.size() && !glyphRuns[k + 1].stringIndices.empty())
                    to = attributeRun.start
                         + *std::min_element(glyphRuns[k + 1].stringIndices.begin(),
                                             glyphRuns[k + 1].stringIndices.end());
                run.sourceCells = cellRange(from, to - from, segment.utf16ToCellOrdinal);
            }
            // Moves the copied positions, not the cached ones, which stay relative to their own
            // run and can be reused at another place in a row.
            for (QPointF& p : run.positions)
                p.rx() += pen;
            line->runs.push_back(std::move(run));
        }
        // Shaping restarts the pen at each attribute run; runs continue where the last one ended.
        const double advance = [&] {
            double total = 0;
            for (const ShaperGlyphRun& g : shaped->glyphRuns)
                for (const uint16_t glyph : g.glyphs)
                    total += g.font->advance(glyph);
            return total;
        }();
        // If the first run's advances add up to 21 points, the second run's glyphs start at 21.
        pen += advance;
    }
    return line;
}

CoreGraphicsRenderCache::LineKey CoreGraphicsRenderCache::lineKeyOf(const ViewLineSegment& segment)
{
    LineKey key;
    key.text = segment.text;
    key.runs.reserve(segment.runs.size());
    // Attributes are copied into the key, so segments with equal attributes in different objects
    // share one line, and a key does not depend on the segment staying alive.
    for (const AttributeRun& r : segment.runs)
        key.runs.emplace_back(r.start, *r.attributes);
    // Equal texts given different fallback fonts get lines of their own.
    if (!segment.text.empty() && !segment.runs.empty() && segment.runs.front().start == 0
        && segment.runs.front().attributes->glyphPolicy && segment.runs.front().attributes->font)
        key.fallbackTag = RunShaper::fontIdentity(*segment.runs.front().attributes->font);
    return key;
}

std::shared_ptr<const ShapedLine> CoreGraphicsRenderCache::cachedLine(const ViewLineSegment& segment,
                                                                      const FontPtr& normalFont)
{
    // Runs only on a miss, so shapedLines_ counts real shaping work and not lookups.
    const auto shaped = [&] { return shape(segment, normalFont); };
    // A row's text: its runs' cells come from the cell map, which the text alone does not fix
    // (a combining mark can stand in a cell of its own).
    if (segment.text.size() > cachedLineLength)
        return lineFor(rowLines_, RowLineKey{lineKeyOf(segment), segment.utf16ToCellOrdinal, normalFont}, rowLineLimit,
                       shaped);
    return lineFor(lines_, lineKeyOf(segment), lineLimit, shaped);
}

std::optional<PreparedSegment> CoreGraphicsRenderCache::prepareSegment(const ViewLineSegment& segment,
                                                                       const FontPtr& normalFont)
{
    // Returns before the caches are touched, so empty segments take up no entries.
    if (segment.text.empty())
        return std::nullopt;
    PreparedSegment out;
    out.column = segment.column;
    out.columnWidth = segment.columnWidth;
    out.characterCount = segment.characterCount;
    // Borrowed, not copied: the segment has to outlive the result, whereas the shaped line is kept
    // alive by its shared pointer.
    out.segment = &segment;
    out.line = cachedLine(segment, normalFont);
    return out;
}

} // namespace vorlith

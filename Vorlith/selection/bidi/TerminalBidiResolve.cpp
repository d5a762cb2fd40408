/*
 * Resolves paragraph jobs into one layout per row with ICU's bidi algorithm. resolveDeferred hands
 * each distinct paragraph to resolveParagraph, which looks for equal content in the cache and
 * otherwise calls computeParagraph outside the lock. That function picks a base direction, turns
 * each cell into one UTF-16 unit, resolves the paragraph as a whole and then orders each row
 * separately. Because one unit stands for one cell, ICU's indices serve directly as cell indices.
 * A finished result goes into both the content cache and the paragraph cache.
 */
#include "Vorlith/selection/bidi/TerminalBidi.h"

#include "Vorlith/selection/bidi/BidiHash.h"
#include "Vorlith/unicode/Utf8.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <functional>

namespace vorlith::TerminalBidi {

// The paragraph as UTF-16, one unit per cell, resolved at an explicit base level.
class Typesetter {
public:
    // ubidi_setPara keeps a pointer to this text and makes no copy, so the string must not change
    // or go away while paragraph is in use.
    std::u16string text;
    UBiDi* paragraph = nullptr;

    ~Typesetter()
    {
        if (paragraph)
            ubidi_close(paragraph);
    }
};

void TypesetterDeleter::operator()(Typesetter* typesetter) const noexcept { delete typesetter; }

namespace {

ParagraphContentKey contentKeyOf(const ParagraphJob& job)
{
    // Rows are hashed relative to the paragraph's first row, and the revision is left out, so the
    // same text at another place in the scrollback finds the same entry.
    uint64_t h = mix(0, job.cells.size());
    for (const Cell& c : job.cells) {
        h = mix(h, static_cast<uint64_t>(c.row - job.bounds.first));
        h = mix(h, static_cast<uint64_t>(c.logicalCol));
        h = mix(h, static_cast<uint64_t>(c.width));
        h = mix(h, std::hash<std::u32string>{}(c.text));
    }
    return {h, job.bounds.last - job.bounds.first + 1, job.cols, job.font, job.state};
}

bool sameRelativeCells(const std::vector<Cell>& cached, const ParagraphJob& job)
{
    // The content key holds only a hash of the cells, so they are compared in full before a cached
    // layout is used. Cached rows are already relative to the first row.
    if (cached.size() != job.cells.size())
        return false;
    for (size_t i = 0; i < cached.size(); ++i) {
        const Cell& a = cached[i];
        const Cell& b = job.cells[i];
        if (a.row != b.row - job.bounds.first || a.logicalCol != b.logicalCol || a.width != b.width || a.text != b.text)
            return false;
    }
    return true;
}

bool isArabicPlaceholder(char32_t s) noexcept
{
    return (s >= 0x0620 && s <= 0x064A) || (s >= 0x0671 && s <= 0x06D5) || (s >= 0x06FA && s <= 0x06FF)
           || (s >= 0x0750 && s <= 0x077F) || s == 0x066E || s == 0x066F || s == 0x06EE || s == 0x06EF
           || (s >= 0x0870 && s <= 0x088F) || (s >= 0x08A0 && s <= 0x08D2) || s == 0x200D;
}

} // namespace

size_t ParagraphContentKeyHash::operator()(const ParagraphContentKey& key) const noexcept
{
    uint64_t h = mix(0, key.contentHash);
    h = mix(h, static_cast<uint64_t>(key.rowCount));
    h = mix(h, static_cast<uint64_t>(key.cols));
    h = mix(h, key.font);
    h = mix(h, std::hash<BidiPresentationState>{}(key.state));
    return static_cast<size_t>(h);
}

BidiDirection detectDirection(const std::vector<Cell>& cells, BidiDirection fallback)
{
    // The first direction mark or alphabetic scalar decides, in logical order across all rows.
    // Digits and punctuation are passed over, so "12 " followed by a Hebrew letter gives
    // right-to-left; text with neither kind gives the fallback.
    for (const Cell& cell : cells) {
        for (const char32_t s : cell.text) {
            if (s == 0x200E)
                return BidiDirection::leftToRight;
            if (s == 0x200F)
                return BidiDirection::rightToLeft;
            if (!isUnicodeScalar(s) || !u_hasBinaryProperty(static_cast<UChar32>(s), UCHAR_ALPHABETIC))
                continue;
            return isRightToLeftCandidate(s) ? BidiDirection::rightToLeft : BidiDirection::leftToRight;
        }
    }
    return fallback;
}

char16_t typesetterUnit(const std::u32string& text)
{
    if (text.empty())
        return u' ';
    // The first scalar alone represents the cell. A lone combining mark becomes a neutral middle
    // dot, because as a mark it would take its direction from the cell before it.
    const char32_t s = text[0];
    if (!isUnicodeScalar(s))
        return u'\u00B7';
    const auto c = static_cast<UChar32>(s);
    const int8_t type = u_charType(c);
    if (u_getCombiningClass(c) != 0 || type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK)
        return u'\u00B7';
    // These letters are all replaced by U+0621, which has the same Arabic bidi class, so the
    // ordering still sees Arabic text.
    if (isArabicPlaceholder(s))
        return u'\u0621';
    if (s < 0x10000)
        return static_cast<char16_t>(s);
    // A scalar above 0xFFFF would need two units and shift the index of each later cell.
    // Right-to-left ones are therefore replaced by a strong right-to-left mark, and the rest by a
    // neutral dot.
    if ((s >= 0x10800 && s <= 0x10FFF) || (s >= 0x1E800 && s <= 0x1EFFF))
        return u'\u200F';
    return u'\u00B7';
}

TypesetterPtr makeTypesetter(const std::vector<Cell>& cells, BidiDirection direction)
{
    if (cells.empty())
        return nullptr;
    TypesetterPtr typesetter(new Typesetter);
    typesetter->text.reserve(cells.size());
    for (const Cell& cell : cells)
        typesetter->text.push_back(typesetterUnit(cell.text));
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(typesetter->text.size());
    typesetter->paragraph = ubidi_openSized(length, 0, &status);
    if (U_FAILURE(status) || !typesetter->paragraph)
        return nullptr;
    // The level is given outright, 1 for right-to-left and 0 for left-to-right, so ICU does not
    // detect a direction of its own that could differ from base.
    const UBiDiLevel level = direction == BidiDirection::rightToLeft ? 1 : 0;
    ubidi_setPara(typesetter->paragraph, typesetter->text.data(), length, level, nullptr, &status);
    if (U_FAILURE(status))
        return nullptr;
    return typesetter;
}

std::optional<VisualOrder> visualOrder(size_t start, size_t end, Typesetter& typesetter, BidiDirection)
{
    VisualOrder result;
    if (end <= start)
        return result;
    const auto length = static_cast<int32_t>(end - start);
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* line = ubidi_openSized(length, 0, &status);
    if (U_FAILURE(status) || !line)
        return std::nullopt;
    struct Closer {
        UBiDi* line;
        ~Closer() { ubidi_close(line); }
    } closer{line};
    ubidi_setLine(typesetter.paragraph, static_cast<int32_t>(start), static_cast<int32_t>(end), line, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The map gives, for each visual position, the logical index relative to start, while levels
    // is indexed logically and an odd level means right-to-left. Two Latin cells followed by two
    // Hebrew ones, at a left-to-right base, give the order 0, 1, 3, 2, with only the last two
    // flags set.
    std::vector<int32_t> map(static_cast<size_t>(length));
    ubidi_getVisualMap(line, map.data(), &status);
    const UBiDiLevel* levels = ubidi_getLevels(line, &status);
    if (U_FAILURE(status) || !levels)
        return std::nullopt;
    std::vector<bool> seen(static_cast<size_t>(length), false);
    result.order.reserve(map.size());
    for (const int32_t index : map) {
        if (index < 0 || index >= length || seen[static_cast<size_t>(index)])
            return std::nullopt; // every unit must appear exactly once
        seen[static_cast<size_t>(index)] = true;
        result.order.push_back(index);
    }
    result.rightToLeft.resize(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
        result.rightToLeft[static_cast<size_t>(i)] = (levels[i] & 1) != 0;
    return result;
}

ParagraphResult computeParagraph(const ParagraphJob& job)
{
    ParagraphResult result;
    BidiDirection base = job.state.fallbackDirection;
    if (job.state.autodetectDirection)
        base = detectDirection(job.cells, base);
    result.baseDirection = base;
    if (base == BidiDirection::leftToRight && !job.hasPotentialRTL)
        return result;

    // The typesetter and the shaped displays cover the whole paragraph, so context carries over
    // from one row to the next. typesetter is null when there are no cells or ICU fails.
    const TypesetterPtr typesetter = makeTypesetter(job.cells, base);
    std::vector<std::optional<std::u32string>> displays = shapedDisplays(job.cells);
    const int64_t cols = job.cols;

    for (int64_t row = job.bounds.first; row <= job.bounds.last; ++row) {
        const auto range = job.ranges.find(row);
        if (range == job.ranges.end())
            continue;
        const auto [h, l] = range->second;
        std::optional<VisualOrder> order;
        // An empty row needs no typesetter but still gets a layout, made up of blank columns. A
        // row whose order can't be found is left out of the result.
        if (h == l)
            order = VisualOrder{};
        else if (typesetter)
            order = visualOrder(h, l, *typesetter, base);
        if (!order)
            continue;
        for (size_t i = 0; i < order->rightToLeft.size(); ++i) {
            // A shaped display takes precedence over mirroring. Flags, cells and displays share
            // the same logical index, offset by h.
            if (!order->rightToLeft[i] || displays[h + i])
                continue;
            const std::u32string& text = job.cells[h + i].text;
            if (text.size() != 1)
                continue;
            std::optional<char32_t> m = mirrored(text[0]);
            if (!m && job.state.boxMirroring)
                m = boxMirrored(text[0]);
            if (m)
                displays[h + i] = std::u32string(1, *m);
        }

        const auto usedIt = job.usedColumns.find(row);
        const int64_t used = std::min(usedIt == job.usedColumns.end() ? 0 : usedIt->second, cols);
        BidiRowLayout layout;
        layout.logicalToVisualCol.assign(static_cast<size_t>(std::max<int64_t>(cols, 0)), 0);
        layout.visualToLogicalCol.assign(static_cast<size_t>(std::max<int64_t>(cols, 0)), 0);
        int64_t g = 0;
        // With a right-to-left base the blanks after the text are drawn at the left edge, so they
        // have to advance g before any cell is placed.
        if (base == BidiDirection::rightToLeft) {
            for (int64_t col = cols - 1; col >= used; --col) {
                layout.visualCells.push_back(BidiCell{col, 1, std::nullopt});
                setColumn(layout, col, g, cols, col);
                ++g;
            }
        }
        // d is a logical index, taken in visual order. If the first one is a wide cell at column
        // 2, columns 2 and 3 go to visual 0 and 1, and both of those map back to column 2.
        for (const int64_t d : order->order) {
            const Cell& cell = job.cells[h + static_cast<size_t>(d)];
            layout.visualCells.push_back(BidiCell{cell.logicalCol, cell.width, displays[h + static_cast<size_t>(d)]});
            for (int64_t k = 0; k < cell.width; ++k)
                setColumn(layout, cell.logicalCol + k, g + k, cols, cell.logicalCol);
            g += cell.width;
        }
        if (base == BidiDirection::leftToRight) {
            for (int64_t col = used; col < cols; ++col) {
                layout.visualCells.push_back(BidiCell{col, 1, std::nullopt});
                setColumn(layout, col, g, cols, col);
                ++g;
            }
        }
        layout.baseDirection = base;
        layout.paragraphRevision = job.revision;
        result.rows.emplace(row, std::move(layout));
    }
    return result;
}

ParagraphResult resolveParagraph(const ParagraphJob& job)
{
    const ParagraphContentKey contentKey = contentKeyOf(job);
    // The entry is copied out, so the layouts below are built without holding the lock.
    auto hit = cache().withLock([&](CacheState& state) -> std::optional<CachedParagraph> {
        const auto it = state.contentCache.find(contentKey);
        if (it != state.contentCache.end() && sameRelativeCells(it->second.cells, job)) {
            ++state.contentCacheHits;
            return it->second;
        }
        ++state.contentCacheMisses;
        return std::nullopt;
    });

    ParagraphResult result;
    if (hit) {
        result.baseDirection = hit->baseDirection;
        for (size_t o = 0; o < hit->rowsByOffset.size(); ++o) {
            if (!hit->rowsByOffset[o])
                continue;
            // A cached layout carries the revision of the paragraph it was first computed for, so
            // it must be replaced. Offset 1 in a paragraph that now starts at row 40 becomes row
            // 41.
            BidiRowLayout layout = *hit->rowsByOffset[o];
            layout.paragraphRevision = job.revision;
            result.rows.emplace(job.bounds.first + static_cast<int64_t>(o), std::move(layout));
        }
        storeParagraphResult(job.key, result);
        return result;
    }

    // Two threads that miss at once may both compute the same content; the later insert_or_assign
    // just replaces an equal entry.
    result = computeParagraph(job);
    CachedParagraph entry;
    entry.baseDirection = result.baseDirection;
    const int64_t rowCount = job.bounds.last - job.bounds.first + 1;
    entry.rowsByOffset.resize(static_cast<size_t>(std::max<int64_t>(rowCount, 0)));
    for (const auto& [row, layout] : result.rows)
        entry.rowsByOffset[static_cast<size_t>(row - job.bounds.first)] = layout;
    entry.cells = job.cells;
    // sameRelativeCells expects relative rows, so the copy is rebased before it is stored.
    for (Cell& c : entry.cells)
        c.row -= job.bounds.first;
    cache().withLock([&](CacheState& state) {
        if (state.contentCache.size() >= cacheLimit)
            state.contentCache.clear();
        state.contentCache.insert_or_assign(contentKey, std::move(entry));
    });
    storeParagraphResult(job.key, result);
    return result;
}

void resolveDeferred(const std::vector<std::shared_ptr<DeferredParagraph>>& paragraphs)
{
    // rowLayout makes a separate DeferredParagraph for each row asked for, so several can describe
    // one paragraph. The local map resolves each key once and gives all of them that result, even
    // if the shared cache is emptied in between.
    std::unordered_map<ParagraphKey, ParagraphResult, ParagraphKeyHash> resolved;
    for (const auto& paragraph : paragraphs) {
        if (!paragraph)
            continue;
        auto it = resolved.find(paragraph->job.key);
        if (it == resolved.end())
            it = resolved.emplace(paragraph->job.key, resolveParagraph(paragraph->job)).first;
        paragraph->result = it->second;
    }
}

} // namespace vorlith::TerminalBidi

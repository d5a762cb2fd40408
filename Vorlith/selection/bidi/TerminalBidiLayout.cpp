/*
 * Finds the paragraph of wrapped rows around a row and either takes its layout from a shared cache
 * or copies its cells into a job that can be resolved later without the buffer. A request enters
 * at rowLayout: explicit rows are laid out at once, while implicit ones go through outcomeOf,
 * which yields a cached result, a job, or neither when no layout applies. The cache key carries a
 * revision hashed from the rows, so an edit leads to a new key instead of an update of the old
 * entry. The cache is read and written under its lock.
 */
#include "Vorlith/selection/bidi/TerminalBidi.h"

#include "Vorlith/selection/bidi/BidiHash.h"
#include "Vorlith/buffer/Buffer.h"
#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/unicode/UnicodeTables.h"
#include "Vorlith/unicode/Utf8.h"

#include <algorithm>
#include <array>
#include <functional>

namespace vorlith::TerminalBidi {

namespace {

constexpr std::array<std::pair<char32_t, char32_t>, 19> boxPairs{{
    {0x250C, 0x2510}, {0x2514, 0x2518}, {0x251C, 0x2524}, {0x250F, 0x2513}, {0x2517, 0x251B},
    {0x2523, 0x252B}, {0x2554, 0x2557}, {0x255A, 0x255D}, {0x2560, 0x2563}, {0x256D, 0x256E},
    {0x2570, 0x256F}, {0x2552, 0x2555}, {0x2558, 0x255B}, {0x2553, 0x2556}, {0x2559, 0x255C},
    {0x255E, 0x2561}, {0x255F, 0x2562}, {0x2574, 0x2576}, {0x2578, 0x257A},
}};

int64_t maximumRows(const Terminal& terminal) noexcept
{
    return std::max<int64_t>(terminal.options().maximumBidiParagraphRows, 1);
}

bool lineIsCandidate(const BufferLine& line, int64_t cols)
{
    const int64_t limit = std::min(line.count(), cols);
    for (int64_t col = 0; col < limit;) {
        const PackedCell cell = line.packedCell(col);
        if (cell.kind() == PackedCell::codePoint) {
            // No candidate lies below 0x590, so this comparison lets Latin text skip the range
            // tests.
            if (cell.value() >= 0x590 && isRightToLeftCandidate(cell.value()))
                return true;
        } else if (cell.kind() == PackedCell::grapheme) {
            if (const auto* scalars = line.arena().grapheme(cell.value())) {
                for (const uint32_t s : *scalars)
                    if (s >= 0x590 && isRightToLeftCandidate(s))
                        return true;
            }
        }
        col += cell.isWide() ? 2 : 1;
    }
    return false;
}

uint64_t revisionOf(Buffer& buffer, const RowRange& bounds)
{
    // Rows are mixed in order together with their wrap flags, so the same rows joined differently
    // give another revision. A hash can still collide, and outcomeOf therefore puts the render
    // identities in the key next to it.
    uint64_t h = 0;
    for (int64_t row = bounds.first; row <= bounds.last; ++row) {
        const BufferLine& line = buffer.ensureLine(row);
        h = mix(h, line.renderIdentity());
        h = mix(h, line.generation());
        h = mix(h, line.isWrapped() ? 1 : 0);
    }
    return h;
}

} // namespace

// Logical column logical is drawn at visual; visual shows the cell that starts at first.
void setColumn(BidiRowLayout& layout, int64_t logical, int64_t visual, int64_t cols, int64_t first)
{
    // The two bounds are checked apart, so an index outside one map can still fill the other. With
    // cols 5, the second half of a wide cell at column 4 has logical column 5, which is dropped,
    // while its visual column may be valid.
    if (logical >= 0 && logical < cols)
        layout.logicalToVisualCol[static_cast<size_t>(logical)] = visual;
    if (visual >= 0 && visual < cols)
        layout.visualToLogicalCol[static_cast<size_t>(visual)] = first;
}

size_t ParagraphKeyHash::operator()(const ParagraphKey& key) const noexcept
{
    uint64_t h = mix(0, reinterpret_cast<uintptr_t>(key.buffer));
    for (const uint64_t v : {static_cast<uint64_t>(key.firstRow), static_cast<uint64_t>(key.lastRow), key.revision,
                             static_cast<uint64_t>(key.cols), key.font,
                             static_cast<uint64_t>(std::hash<BidiPresentationState>{}(key.state))})
        h = mix(h, v);
    return static_cast<size_t>(h);
}

corvane::Locked<CacheState>& cache()
{
    // A function-local static is built on first use, and that step is thread-safe. All buffers
    // share this cache, so a key has to name the buffer as well as the rows.
    static corvane::Locked<CacheState> shared;
    return shared;
}

std::optional<char32_t> mirrored(char32_t scalar) noexcept
{
    using namespace UnicodeTables;
    // The binary search relies on mirrorPairs being sorted by from in ascending order; an entry
    // out of order could be missed without any error.
    const auto* end = mirrorPairs + mirrorPairCount;
    const auto* it = std::lower_bound(mirrorPairs, end, scalar,
                                      [](const MirrorPair& p, char32_t c) { return p.from < c; });
    if (it != end && it->from == scalar)
        return static_cast<char32_t>(it->to);
    return std::nullopt;
}

std::optional<char32_t> boxMirrored(char32_t scalar) noexcept
{
    for (const auto& [a, b] : boxPairs) {
        if (a == scalar)
            return b;
        if (b == scalar)
            return a;
    }
    return std::nullopt;
}

bool isRightToLeftCandidate(char32_t s) noexcept
{
    // Whole blocks are accepted, digits and marks included, so true means only that the bidi
    // algorithm may be needed. The four single values are direction controls, which can affect the
    // order without any right-to-left letter.
    return (s >= 0x0590 && s <= 0x08FF) || (s >= 0xFB1D && s <= 0xFDFF) || (s >= 0xFE70 && s <= 0xFEFC)
           || (s >= 0x10800 && s <= 0x10FFF) || (s >= 0x1E800 && s <= 0x1EFFF) || s == 0x200F || s == 0x202B
           || s == 0x202E || s == 0x2067;
}

std::optional<RowRange> paragraphBounds(int64_t row, Buffer& buffer, int64_t maxRows)
{
    maxRows = std::max<int64_t>(maxRows, 1);
    const int64_t count = buffer.lines().count();
    if (row < 0 || row >= count)
        return std::nullopt;
    // A wrapped row continues the row above, so the upward walk tests the current row and the
    // downward walk tests the next one. rows counts both directions together. With a limit of 3
    // and rows 4 to 7 joined, a start at row 5 takes in rows 4 and 6 and fails on row 7, so each
    // row of an overlong paragraph gets nullopt.
    int64_t rows = 1;
    int64_t first = row;
    while (first > 0 && buffer.ensureLine(first).isWrapped()) {
        if (rows == maxRows)
            return std::nullopt;
        --first;
        ++rows;
    }
    int64_t last = row;
    while (last + 1 < count && buffer.ensureLine(last + 1).isWrapped()) {
        if (rows >= maxRows)
            return std::nullopt;
        ++last;
        ++rows;
    }
    return RowRange{first, last};
}

std::optional<uint64_t> paragraphRevision(int64_t row, Buffer& buffer, int64_t maxRows)
{
    if (row < 0 || row >= buffer.lines().count())
        return std::nullopt;
    if (buffer.ensureLine(row).bidiState().supportMode != BidiSupportMode::implicit)
        return std::nullopt;
    const auto bounds = paragraphBounds(row, buffer, maxRows);
    if (!bounds)
        return std::nullopt;
    return revisionOf(buffer, *bounds);
}

RowRange paragraphRowRange(int64_t firstRow, int64_t lastRow, Buffer& buffer, int64_t maxRows)
{
    const int64_t count = buffer.lines().count();
    if (count == 0)
        return {firstRow, lastRow};
    // high is kept at or above low, so a reversed range or one outside the buffer first shrinks to
    // a single row.
    int64_t low = std::clamp<int64_t>(firstRow, 0, count - 1);
    int64_t high = std::max(std::min(lastRow, count - 1), low);
    // Each end grows to the edge of its own paragraph. An end whose row is not implicit, or whose
    // paragraph is over the limit, stays where it is.
    if (buffer.ensureLine(low).bidiState().supportMode == BidiSupportMode::implicit) {
        if (const auto bounds = paragraphBounds(low, buffer, maxRows)) {
            low = bounds->first;
            if (bounds->contains(high))
                return *bounds;
        }
    }
    if (buffer.ensureLine(high).bidiState().supportMode == BidiSupportMode::implicit) {
        if (const auto bounds = paragraphBounds(high, buffer, maxRows))
            high = bounds->last;
    }
    return {low, high};
}

int64_t collectCells(const BufferLine& line, int64_t row, int64_t cols, std::vector<Cell>& out)
{
    // Appends one Cell per stored cell and returns the column after the last one. With a limit of
    // 5 and a wide cell at column 4 the result is 6, which is why the layout code clamps it to
    // cols.
    const int64_t limit = std::min({line.contentLength(), line.count(), cols});
    int64_t col = 0;
    while (col < limit) {
        const PackedCell cell = line.packedCell(col);
        const int64_t width = cell.isWide() ? 2 : 1;
        std::u32string text;
        if (cell.kind() == PackedCell::codePoint) {
            if (cell.value() != 0 && isUnicodeScalar(cell.value()))
                text.push_back(static_cast<char32_t>(cell.value()));
        } else if (cell.kind() == PackedCell::grapheme) {
            if (const auto* scalars = line.arena().grapheme(cell.value())) {
                for (const uint32_t s : *scalars) {
                    if (!isUnicodeScalar(s)) {
                        text.clear();
                        break;
                    }
                    text.push_back(static_cast<char32_t>(s));
                }
            }
        }
        // Null, invalid and missing text becomes a space, so the cell keeps its place in the row.
        // One bad scalar is enough to turn a whole grapheme into a space.
        if (text.empty())
            text = U" ";
        out.push_back(Cell{row, col, width, std::move(text)});
        col += width;
    }
    return col;
}

void storeParagraphResult(const ParagraphKey& key, const ParagraphResult& result)
{
    cache().withLock([&](CacheState& state) {
        // A full cache is emptied as a whole, without regard to age or use. The lock is taken
        // here, so callers finish their own withLock first.
        if (state.paragraphCache.size() >= cacheLimit)
            state.paragraphCache.clear();
        state.paragraphCache.insert_or_assign(key, result);
    });
}

namespace {

// paragraphOutcome; with onlyRow, a cached result is copied out with that row's entry alone
// (a long paragraph's rows would otherwise each copy every layout of it).
ParagraphOutcome outcomeOf(int64_t row, Buffer& buffer, int64_t cols, const Terminal& terminal, FontToken font,
                           bool onlyRow)
{
    // An outcome with neither member set means that no layout applies: the row is out of range, is
    // not implicit, or belongs to an overlong paragraph. Otherwise result is a finished answer and
    // job is work for resolveParagraph.
    if (row < 0 || row >= buffer.lines().count())
        return {};
    if (buffer.ensureLine(row).bidiState().supportMode != BidiSupportMode::implicit)
        return {};
    const auto bounds = paragraphBounds(row, buffer, maximumRows(terminal));
    if (!bounds)
        return {};

    ParagraphKey key;
    key.buffer = &buffer;
    key.firstRow = bounds->first;
    key.lastRow = bounds->last;
    key.revision = revisionOf(buffer, *bounds);
    key.cols = cols;
    key.font = font;
    key.state = buffer.ensureLine(bounds->first).bidiState();
    key.lineIdentities.reserve(static_cast<size_t>(bounds->last - bounds->first + 1));
    for (int64_t r = bounds->first; r <= bounds->last; ++r)
        key.lineIdentities.push_back(buffer.ensureLine(r).renderIdentity());

    auto cached = cache().withLock([&](CacheState& state) -> std::optional<ParagraphResult> {
        const auto it = state.paragraphCache.find(key);
        if (it == state.paragraphCache.end())
            return std::nullopt;
        if (!onlyRow)
            return it->second;
        ParagraphResult one;
        one.baseDirection = it->second.baseDirection;
        if (const auto entry = it->second.rows.find(row); entry != it->second.rows.end())
            one.rows.emplace(row, entry->second);
        return one;
    });
    if (cached)
        return {std::move(cached), std::nullopt};

    bool hasPotentialRTL = false;
    for (int64_t r = bounds->first; r <= bounds->last && !hasPotentialRTL; ++r)
        hasPotentialRTL = lineIsCandidate(buffer.ensureLine(r), cols);
    // Without a candidate scalar, autodetection can't arrive at right-to-left, so with a
    // left-to-right fallback the order is already known. Storing the empty result spares later
    // calls the scan.
    if (!hasPotentialRTL && key.state.fallbackDirection == BidiDirection::leftToRight) {
        ParagraphResult empty;
        storeParagraphResult(key, empty);
        return {std::move(empty), std::nullopt};
    }

    ParagraphJob job;
    job.bounds = *bounds;
    job.state = key.state;
    job.hasPotentialRTL = hasPotentialRTL;
    job.revision = key.revision;
    job.cols = cols;
    job.font = font;
    const int64_t rowCount = bounds->last - bounds->first + 1;
    job.cells.reserve(static_cast<size_t>(std::min<int64_t>(cols, 80) * rowCount));
    for (int64_t r = bounds->first; r <= bounds->last; ++r) {
        // The cells of all rows lie in one flat vector, and ranges holds each row's half-open span
        // in it. An empty row gets equal start and end.
        const size_t start = job.cells.size();
        job.usedColumns[r] = collectCells(buffer.ensureLine(r), r, cols, job.cells);
        job.ranges[r] = {start, job.cells.size()};
    }
    job.key = std::move(key);
    return {std::nullopt, std::move(job)};
}

} // namespace

ParagraphOutcome paragraphOutcome(int64_t row, Buffer& buffer, int64_t cols, const Terminal& terminal, FontToken font)
{
    return outcomeOf(row, buffer, cols, terminal, font, false);
}

LayoutOutcome rowLayout(int64_t row, Buffer& buffer, int64_t cols, const Terminal& terminal, FontToken font,
                        BidiHostPolicy hostPolicy)
{
    if (hostPolicy == BidiHostPolicy::legacyLeftToRight || row < 0 || row >= buffer.lines().count())
        return {};
    const BidiPresentationState state = buffer.ensureLine(row).bidiState();
    // Explicit mode bypasses the paragraph search and the cache: the row stands alone, and only a
    // right-to-left direction needs a layout.
    if (state.supportMode == BidiSupportMode::explicit_) {
        if (state.fallbackDirection == BidiDirection::rightToLeft)
            return {explicitRightToLeftLayout(row, buffer, cols), nullptr};
        return {};
    }
    ParagraphOutcome outcome = outcomeOf(row, buffer, cols, terminal, font, true);
    if (outcome.job) {
        auto deferred = std::make_shared<DeferredParagraph>();
        // Bounds and revision are copied before the job is moved out from under them.
        deferred->firstRow = outcome.job->bounds.first;
        deferred->lastRow = outcome.job->bounds.last;
        deferred->revision = outcome.job->revision;
        deferred->job = std::move(*outcome.job);
        return {std::nullopt, std::move(deferred)};
    }
    if (!outcome.result)
        return {};
    const auto it = outcome.result->rows.find(row);
    // A missing row is normal: a plain left-to-right paragraph is cached with no rows at all.
    if (it == outcome.result->rows.end())
        return {};
    return {it->second, nullptr};
}

std::optional<BidiRowLayout> explicitRightToLeftLayout(int64_t row, Buffer& buffer, int64_t cols)
{
    if (row < 0 || row >= buffer.lines().count() || cols <= 0)
        return std::nullopt;
    const BufferLine& line = buffer.ensureLine(row);
    std::vector<Cell> cells;
    const int64_t used = std::min(collectCells(line, row, cols, cells), cols);

    BidiRowLayout layout;
    layout.logicalToVisualCol.assign(static_cast<size_t>(cols), 0);
    layout.visualToLogicalCol.assign(static_cast<size_t>(cols), 0);
    layout.visualCells.reserve(static_cast<size_t>(cols));
    // The blank columns after the text come first, from the right edge inward, then the cells in
    // reverse. With 5 columns and narrow text in columns 0 to 2, columns 4 and 3 go to visual 0
    // and 1, and columns 2, 1 and 0 go to visual 2, 3 and 4.
    int64_t g = 0;
    for (int64_t col = cols - 1; col >= used; --col) {
        layout.visualCells.push_back(BidiCell{col, 1, std::nullopt});
        setColumn(layout, col, g, cols, col);
        ++g;
    }
    const bool boxMirroring = line.bidiState().boxMirroring;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        std::optional<std::u32string> display;
        if (it->text.size() == 1) {
            std::optional<char32_t> m = mirrored(it->text[0]);
            if (!m && boxMirroring)
                m = boxMirrored(it->text[0]);
            if (m)
                display = std::u32string(1, *m);
        }
        layout.visualCells.push_back(BidiCell{it->logicalCol, it->width, std::move(display)});
        // The two columns of a wide cell keep their order, and both visual columns point back to
        // the column where the cell starts.
        for (int64_t k = 0; k < it->width; ++k)
            setColumn(layout, it->logicalCol + k, g + k, cols, it->logicalCol);
        g += it->width;
    }
    layout.baseDirection = BidiDirection::rightToLeft;
    // This is the line's own generation, not the paragraph hash used for implicit rows, so the two
    // kinds of revision are not comparable.
    layout.paragraphRevision = line.generation();
    return layout;
}

} // namespace vorlith::TerminalBidi

#pragma once

#include "Vorlith/buffer/SemanticTypes.h"
#include "Vorlith/selection/BidiPresentation.h"
#include "common/Locked.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorlith {

class Buffer;
class BufferLine;
class Terminal;

// One cell of a row in visual order.
struct BidiCell {
    int64_t logicalCol = 0;
    int64_t width = 1;                     // 2 for a wide character
    std::optional<std::u32string> display; // drawn instead of the cell's own text

    friend bool operator==(const BidiCell&, const BidiCell&) = default;
};

// Where each logical column of one row is drawn. A row without a layout is shown in logical
// order. A wide character keeps its two columns left to right.
struct BidiRowLayout {
    std::vector<BidiCell> visualCells;
    std::vector<int64_t> logicalToVisualCol;
    std::vector<int64_t> visualToLogicalCol;
    BidiDirection baseDirection = BidiDirection::leftToRight;
    uint64_t paragraphRevision = 0;

    friend bool operator==(const BidiRowLayout&, const BidiRowLayout&) = default;
};

// Bidirectional layout of buffer rows: paragraphs of soft-wrapped rows are copied out under the
// terminal lock into jobs, resolved outside it, and cached process-wide. Rows are absolute.
namespace TerminalBidi {

// One logical cell copied out of the buffer.
struct Cell {
    int64_t row = 0;
    int64_t logicalCol = 0;
    int64_t width = 1;
    std::u32string text;

    friend bool operator==(const Cell&, const Cell&) = default;
};

struct RowRange {
    int64_t first = 0;
    int64_t last = 0; // inclusive

    [[nodiscard]] bool contains(int64_t row) const noexcept { return row >= first && row <= last; }
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

// The font a layout was made for is a token: two different fonts never share one.
using FontToken = uint64_t;

struct ParagraphKey {
    const Buffer* buffer = nullptr;
    int64_t firstRow = 0;
    int64_t lastRow = 0;
    uint64_t revision = 0;
    int64_t cols = 0;
    FontToken font = 0;
    BidiPresentationState state;
    std::vector<uint64_t> lineIdentities; // render identities, first line to last

    friend bool operator==(const ParagraphKey&, const ParagraphKey&) = default;
};

struct ParagraphKeyHash {
    size_t operator()(const ParagraphKey& key) const noexcept;
};

// Everything needed to lay out a paragraph without the buffer.
struct ParagraphJob {
    ParagraphKey key;
    RowRange bounds;
    std::vector<Cell> cells;                             // row by row, logical order
    std::map<int64_t, std::pair<size_t, size_t>> ranges; // row -> [start, end) in cells
    std::map<int64_t, int64_t> usedColumns;              // row -> column after its last collected cell
    BidiPresentationState state;
    bool hasPotentialRTL = false;
    uint64_t revision = 0;
    int64_t cols = 0;
    FontToken font = 0;
};

struct ParagraphResult {
    std::map<int64_t, BidiRowLayout> rows; // a row without an entry has no layout
    BidiDirection baseDirection = BidiDirection::leftToRight;

    friend bool operator==(const ParagraphResult&, const ParagraphResult&) = default;
};

// Ready with an optional result, or deferred with a job for resolveParagraph.
struct ParagraphOutcome {
    std::optional<ParagraphResult> result;
    std::optional<ParagraphJob> job; // set: deferred

    [[nodiscard]] bool isDeferred() const noexcept { return job.has_value(); }
};

// A paragraph left for resolveDeferred, shared by the rows of one snapshot refresh.
struct DeferredParagraph {
    ParagraphJob job;
    std::optional<ParagraphResult> result; // set once resolved
    int64_t firstRow = 0;
    int64_t lastRow = 0;
    uint64_t revision = 0;
};

// Resolved with an optional layout, or pending on a deferred paragraph.
struct LayoutOutcome {
    std::optional<BidiRowLayout> layout;
    std::shared_ptr<DeferredParagraph> pending; // set: pending

    [[nodiscard]] bool isPending() const noexcept { return pending != nullptr; }
};

struct ParagraphContentKey {
    uint64_t contentHash = 0;
    int64_t rowCount = 0;
    int64_t cols = 0;
    FontToken font = 0;
    BidiPresentationState state;

    friend bool operator==(const ParagraphContentKey&, const ParagraphContentKey&) = default;
};

struct ParagraphContentKeyHash {
    size_t operator()(const ParagraphContentKey& key) const noexcept;
};

struct CachedParagraph {
    std::vector<Cell> cells; // rows relative to the first
    std::vector<std::optional<BidiRowLayout>> rowsByOffset;
    BidiDirection baseDirection = BidiDirection::leftToRight;
};

struct CacheState {
    std::unordered_map<ParagraphKey, ParagraphResult, ParagraphKeyHash> paragraphCache;
    std::unordered_map<ParagraphContentKey, CachedParagraph, ParagraphContentKeyHash> contentCache;
    int64_t contentCacheHits = 0;
    int64_t contentCacheMisses = 0;
};

inline constexpr size_t cacheLimit = 256;

// The one cache of the process, shared by every terminal; locked only around a lookup or a store.
[[nodiscard]] corvane::Locked<CacheState>& cache();

// --- Mirroring ---
// The Bidi_Mirroring_Glyph partner of a scalar.
[[nodiscard]] std::optional<char32_t> mirrored(char32_t scalar) noexcept;
// The horizontal mirror image of a box-drawing character.
[[nodiscard]] std::optional<char32_t> boxMirrored(char32_t scalar) noexcept;
// A scalar of the right-to-left scripts and controls that may make a paragraph need layout.
[[nodiscard]] bool isRightToLeftCandidate(char32_t scalar) noexcept;

// --- Row layout (callers hold the terminal lock) ---
[[nodiscard]] std::optional<RowRange> paragraphBounds(int64_t row, Buffer& buffer, int64_t maxRows);
[[nodiscard]] std::optional<uint64_t> paragraphRevision(int64_t row, Buffer& buffer, int64_t maxRows);
[[nodiscard]] RowRange paragraphRowRange(int64_t firstRow, int64_t lastRow, Buffer& buffer, int64_t maxRows);
[[nodiscard]] ParagraphOutcome paragraphOutcome(int64_t row, Buffer& buffer, int64_t cols, const Terminal& terminal,
                                                FontToken font);
[[nodiscard]] LayoutOutcome rowLayout(int64_t row, Buffer& buffer, int64_t cols, const Terminal& terminal,
                                      FontToken font, BidiHostPolicy hostPolicy);
[[nodiscard]] std::optional<BidiRowLayout> explicitRightToLeftLayout(int64_t row, Buffer& buffer, int64_t cols);
// The line's cells up to the end of its content, appended to out; returns the column reached.
int64_t collectCells(const BufferLine& line, int64_t row, int64_t cols, std::vector<Cell>& out);
// Both column maps of one column of a layout (entries past cols are left out).
void setColumn(BidiRowLayout& layout, int64_t logical, int64_t visual, int64_t cols, int64_t first);
// Stores under the key, emptying the cache first when it is full.
void storeParagraphResult(const ParagraphKey& key, const ParagraphResult& result);

// --- Arabic joining and presentation forms ---
enum class Joining : uint8_t { none, transparent, causing, right, left, dual };

struct PresentationForms {
    char32_t isolated = 0;
    char32_t final = 0;
    std::optional<char32_t> initial;
    std::optional<char32_t> medial;
};

struct LamAlefLigature {
    char32_t isolated = 0;
    char32_t final = 0;
};

[[nodiscard]] Joining joiningType(char32_t scalar) noexcept;
[[nodiscard]] const std::unordered_map<char32_t, PresentationForms>& presentationForms();
[[nodiscard]] const std::unordered_map<char32_t, LamAlefLigature>& lamAlefLigatures();
// Whether the cell at index, of joining type type, connects to the text before it.
[[nodiscard]] bool joinsPrevious(size_t index, const std::vector<Cell>& cells, Joining type);
// Per cell, the joined form to draw instead of its text (absent: its own text).
[[nodiscard]] std::vector<std::optional<std::u32string>> shapedDisplays(const std::vector<Cell>& cells);

// --- Paragraph resolution (no terminal lock needed) ---
[[nodiscard]] ParagraphResult resolveParagraph(const ParagraphJob& job);
void resolveDeferred(const std::vector<std::shared_ptr<DeferredParagraph>>& paragraphs);
[[nodiscard]] ParagraphResult computeParagraph(const ParagraphJob& job);
[[nodiscard]] BidiDirection detectDirection(const std::vector<Cell>& cells, BidiDirection fallback);
// The one UTF-16 unit that stands for a cell in the paragraph handed to the bidi algorithm.
[[nodiscard]] char16_t typesetterUnit(const std::u32string& text);

struct VisualOrder {
    std::vector<int64_t> order;    // indices relative to the row's first cell, left to right
    std::vector<bool> rightToLeft; // per index
};

class Typesetter;
struct TypesetterDeleter {
    void operator()(Typesetter* typesetter) const noexcept;
};
using TypesetterPtr = std::unique_ptr<Typesetter, TypesetterDeleter>;

// The whole paragraph at an explicit base level; none for no cells or when it cannot be made.
[[nodiscard]] TypesetterPtr makeTypesetter(const std::vector<Cell>& cells, BidiDirection direction);
// The visual order of the units [start, end) as one line of the paragraph; none on failure.
[[nodiscard]] std::optional<VisualOrder> visualOrder(size_t start, size_t end, Typesetter& typesetter,
                                                     BidiDirection base);

} // namespace TerminalBidi
} // namespace vorlith

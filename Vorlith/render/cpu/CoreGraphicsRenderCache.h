#pragma once

#include "Vorlith/render/colors/RenderColor.h"
#include "Vorlith/render/fonts/RunShaper.h"
#include "Vorlith/render/text/ViewLineSegment.h"

#include <QColor>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vorlith {

// Half-open range of cell ordinals of a segment.
struct CellOrdinalRange {
    int64_t lower = 0;
    int64_t upper = 0;
    [[nodiscard]] bool isEmpty() const noexcept { return lower >= upper; }
    friend bool operator==(const CellOrdinalRange&, const CellOrdinalRange&) = default;
};

// One glyph run of a segment (one attribute run in one font) with its attributes read out.
struct PreparedRun {
    FontPtr font; // the font the glyphs belong to (a fallback font shows here)
    std::vector<uint16_t> glyphs;
    std::vector<QPointF> positions;     // points from the segment's start, y up
    std::vector<int64_t> stringIndices; // UTF-16 offsets into the segment's text
    std::optional<RenderColor> foregroundColor;
    std::optional<RenderColor> backgroundColor;
    bool hasExplicitBackground = false;
    std::optional<TerminalGlyphPlacementPolicy> glyphPolicy;
    bool hasDecorations = false;
    CellOrdinalRange sourceCells;
    std::shared_ptr<const SnapshotTextAttributes> attributes;
};

// A segment's shaped text: its glyph runs in drawing order.
struct ShapedLine {
    std::vector<PreparedRun> runs;
};

struct PreparedSegment {
    int64_t column = 0;
    int64_t columnWidth = 1;
    int64_t characterCount = 0;
    const ViewLineSegment* segment = nullptr; // the row build's segment, alive while the row is drawn
    std::shared_ptr<const ShapedLine> line;
    [[nodiscard]] const std::vector<PreparedRun>& runs() const noexcept { return line->runs; }
};

// Caches of the CPU drawing path: colours as QColors and the shaped text of segments, short
// ones shared wherever they appear, longer ones (rows of text) kept by their content so that a
// row drawn again, or only moved by a scroll, is not shaped again. Main thread only (one per view).
class CoreGraphicsRenderCache {
public:
    static constexpr size_t colorLimit = 1024;
    static constexpr size_t lineLimit = 2048;
    static constexpr size_t cachedLineLength = 8; // UTF-16 units
    static constexpr size_t rowLineLimit = 256;   // longer texts: a few screens of rows
    static constexpr size_t runLimit = 2048;      // attribute runs shaped alone

    explicit CoreGraphicsRenderCache(FontLookup& lookup);

    [[nodiscard]] QColor color(const RenderColor& color);
    void invalidateColors() { colors_.clear(); }

    // The segment's shaped runs; the normal font stands in for runs without one. Texts of more
    // than eight UTF-16 units are kept apart, by their cell map and normal font as well.
    [[nodiscard]] std::shared_ptr<const ShapedLine> cachedLine(const ViewLineSegment& segment,
                                                               const FontPtr& normalFont);
    // Nothing for a segment without text.
    [[nodiscard]] std::optional<PreparedSegment> prepareSegment(const ViewLineSegment& segment,
                                                                const FontPtr& normalFont);

    [[nodiscard]] size_t colorCount() const noexcept { return colors_.size(); }
    [[nodiscard]] size_t lineCount() const noexcept { return lines_.size(); }
    [[nodiscard]] size_t rowLineCount() const noexcept { return rowLines_.size(); }
    // Segments shaped so far (cache misses).
    [[nodiscard]] int64_t shapedLineCount() const noexcept { return shapedLines_; }
    [[nodiscard]] size_t runCount() const noexcept { return runs_.size(); }

private:
    struct LineKey {
        std::u16string text;
        // Run boundaries and their attributes by value.
        std::vector<std::pair<int64_t, SnapshotTextAttributes>> runs;
        uint64_t fallbackTag = 0;
        friend bool operator==(const LineKey&, const LineKey&) = default;
    };
    struct LineKeyHash {
        size_t operator()(const LineKey& k) const noexcept;
    };
    struct RowLineKey {
        LineKey line;
        std::vector<int64_t> utf16ToCellOrdinal;
        FontPtr normalFont;
        friend bool operator==(const RowLineKey&, const RowLineKey&) = default;
    };
    struct RowLineKeyHash {
        size_t operator()(const RowLineKey& k) const noexcept;
    };
    [[nodiscard]] static LineKey lineKeyOf(const ViewLineSegment& segment);
    // One attribute run's text in its font: words of new rows are mostly ones shaped before.
    struct RunKey {
        std::u16string text;
        FontPtr font;
        friend bool operator==(const RunKey&, const RunKey&) = default;
    };
    struct RunKeyHash {
        size_t operator()(const RunKey& k) const noexcept;
    };
    [[nodiscard]] const ShaperRun* shapedRun(QStringView text, const FontPtr& font);

    std::shared_ptr<ShapedLine> shape(const ViewLineSegment& segment, const FontPtr& normalFont);

    RunShaper shaper_;
    std::unordered_map<RenderColor, QColor> colors_;
    std::unordered_map<LineKey, std::shared_ptr<const ShapedLine>, LineKeyHash> lines_;
    std::unordered_map<RowLineKey, std::shared_ptr<const ShapedLine>, RowLineKeyHash> rowLines_;
    std::unordered_map<RunKey, ShaperRun, RunKeyHash> runs_;
    int64_t shapedLines_ = 0;
};

// The cells a UTF-16 range covers: empty for an empty range; otherwise from the first unit's
// ordinal to one past the last unit's (at least one cell). Units outside the map read its last
// entry, an empty map reads 0.
// The cell ordinal of a UTF-16 index; past the end, the last ordinal.
[[nodiscard]] int64_t cellOrdinalAt(const std::vector<int64_t>& utf16ToCellOrdinal, int64_t index) noexcept;
[[nodiscard]] CellOrdinalRange cellRange(int64_t location, int64_t length,
                                         const std::vector<int64_t>& utf16ToCellOrdinal) noexcept;

// The drawing information of one glyph run from its attributes.
[[nodiscard]] PreparedRun prepareRun(const ShaperGlyphRun& glyphRun, int64_t utf16Offset, int64_t utf16Length,
                                     const std::shared_ptr<const SnapshotTextAttributes>& attributes,
                                     const std::vector<int64_t>& utf16ToCellOrdinal);

} // namespace vorlith

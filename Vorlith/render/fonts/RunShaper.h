#pragma once

#include "Vorlith/render/fonts/Font.h"

#include <QPointF>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlith {

class FontLookup;

struct ShaperKey {
    std::string fontName; // PostScript name
    double fontSize = 0;
    std::u16string text;
    uint64_t fallbackTag = 0;
    uint64_t cascade = 0; // the font's cascade identity: faces of one name shape apart

    bool operator==(const ShaperKey&) const = default;
};

struct ShaperKeyHash {
    std::size_t operator()(const ShaperKey& k) const noexcept;
};

// The glyphs of one font within a shaped run.
struct ShaperGlyphRun {
    FontPtr font; // the font actually used: a fallback font shows up here
    std::vector<uint16_t> glyphs;
    std::vector<QPointF> positions; // points, origin at the start of the run, y up
    std::vector<int> stringIndices; // UTF-16 index in the run's text of each glyph's first character
};

struct ShaperRun {
    std::vector<ShaperGlyphRun> glyphRuns;
    int glyphCount = 0;
};

// Shaping results by key, at most 2048, the oldest evicted first; a hit does not refresh a key.
class ShaperCache {
public:
    static constexpr std::size_t capacity = 2048;

    [[nodiscard]] const ShaperRun* find(const ShaperKey& key) const;
    void insert(ShaperKey key, ShaperRun run);
    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    void clear();

private:
    std::unordered_map<ShaperKey, ShaperRun, ShaperKeyHash> entries_;
    std::deque<ShaperKey> order_;
};

// The cell range a UTF-16 range covers: empty for a length below 1; else from the first unit's
// ordinal to one past the larger of the first and last unit's ordinals.
struct CellRange {
    int lower = 0;
    int upper = 0;
    bool operator==(const CellRange&) const = default;
};
[[nodiscard]] CellRange cellRangeOf(const std::vector<int>& utf16ToCellOrdinal, int location, int length) noexcept;

// One attribute run of a segment, shaped. Attributes are the run's drawing attributes as the text
// builder made them.
template <typename Attributes>
struct ShapedRun {
    Attributes attributes;
    int utf16Offset = 0;
    CellRange sourceCells;
    ShaperRun shaperRun;
};

// A segment of a row with its attribute runs shaped, in enumeration order.
template <typename Segment, typename Attributes>
struct ShapedSegment {
    Segment segment;
    std::vector<ShapedRun<Attributes>> runs;
};

// Shapes runs of text in one font, left to right in logical order (no bidi reordering inside a
// run). Clusters the font lacks are shaped in a fallback font from FontLookup, each cluster once.
// One per renderer; not thread-safe (its cache belongs to the drawing thread).
class RunShaper {
public:
    explicit RunShaper(FontLookup& lookup);

    // The shaped run, from the cache when the key was seen; none for an empty text.
    [[nodiscard]] std::optional<ShaperRun> shapeText(QStringView text, const FontPtr& font, uint64_t fallbackTag);

    // The body of the attribute enumeration: shapes the run at (location, length) of the segment's
    // text in its font (or the normal font) and appends at most one ShapedRun. A run that carries
    // a placement policy gets the font's identity as its fallback tag, so it never shares cache
    // entries with plain runs of the same text and font.
    template <typename Attributes>
    void shapeAttributeRun(const Attributes& attributes, const FontPtr& runFont, bool hasPlacementPolicy, int location,
                           int length, QStringView segmentText, const std::vector<int>& utf16ToCellOrdinal,
                           const FontPtr& normalFont, std::vector<ShapedRun<Attributes>>& out)
    {
        if (length < 1 || location < 0 || location + length > segmentText.size()) {
            return;
        }
        const FontPtr& font = runFont ? runFont : normalFont;
        if (!font) {
            return;
        }
        const uint64_t tag = hasPlacementPolicy ? fontIdentity(*font) : 0;
        auto run = shapeText(segmentText.mid(location, length), font, tag);
        if (!run) {
            return;
        }
        out.push_back(ShapedRun<Attributes>{attributes, location, cellRangeOf(utf16ToCellOrdinal, location, length),
                                            std::move(*run)});
    }

    [[nodiscard]] static uint64_t fontIdentity(const Font& font) noexcept;
    [[nodiscard]] const ShaperCache& cache() const noexcept { return cache_; }

    // Shapes without the cache. Printable ASCII in a font whose shaping cannot change it comes
    // from the font's table (exactly what HarfBuzz gives); the rest goes through HarfBuzz.
    [[nodiscard]] std::optional<ShaperRun> shapeUncached(QStringView text, const FontPtr& font);
    // Shapes through HarfBuzz always (the plain-font probe uses this to see what shaping does).
    [[nodiscard]] std::optional<ShaperRun> shapeWithHarfBuzz(QStringView text, const FontPtr& font);

private:
    FontLookup& lookup_;
    ShaperCache cache_;
};

} // namespace vorlith

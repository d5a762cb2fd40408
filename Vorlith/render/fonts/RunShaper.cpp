/*
 * Turns text in one font into positioned glyphs and keeps the results for reuse. shapeText tries
 * the cache and on a miss calls shapeUncached, which fills printable ASCII from the font's table
 * if it has one and otherwise hands over to shapeWithHarfBuzz. That path cuts the text into items
 * by font, shapes them in turn through one buffer and carries a single pen across them. Both paths
 * give string indices as UTF-16 offsets into the text passed in and divide advances by 64 to get
 * points.
 */
#include "Vorlith/render/fonts/RunShaper.h"

#include "Vorlith/base/HashCombine.h"
#include "Vorlith/render/fonts/AsciiShaping.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/unicode/GraphemeSegmenter.h"

#include <hb.h>

#include <functional>
#include <iterator>

namespace vorlith {

// Mixes in the same five fields that ShaperKey's equality compares; a field added to the key
// belongs here too, or keys differing only in it will collide.
std::size_t ShaperKeyHash::operator()(const ShaperKey& k) const noexcept
{
    std::size_t h = std::hash<std::string>{}(k.fontName);
    hashCombine(h, std::hash<double>{}(k.fontSize));
    hashCombine(h, std::hash<std::u16string>{}(k.text));
    hashCombine(h, std::hash<uint64_t>{}(k.fallbackTag));
    hashCombine(h, std::hash<uint64_t>{}(k.cascade));
    return h;
}

// The pointer refers into the map: it stays good until that entry is evicted or the cache cleared,
// and an insert under the same key overwrites what it points to.
const ShaperRun* ShaperCache::find(const ShaperKey& key) const
{
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

void ShaperCache::insert(ShaperKey key, ShaperRun run)
{
    // A known key keeps its place in order_. Queueing it again would leave two records for one
    // entry, and evicting the first would drop an entry the second still names.
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second = std::move(run);
        return;
    }
    // Makes room before adding: with 2048 entries held, one goes and the new one brings the count
    // back to 2048.
    while (entries_.size() >= capacity && !order_.empty()) {
        entries_.erase(order_.front());
        order_.pop_front();
    }
    // The queue takes its copy first, because the next line moves the key away.
    order_.push_back(key);
    entries_.emplace(std::move(key), std::move(run));
}

void ShaperCache::clear()
{
    entries_.clear();
    order_.clear();
}

// Positions outside the table clamp to its first or last ordinal. With ordinals {0, 2, 1},
// location 1 and length 2, first is 2 and last is 1, so the range is {2, 3}: the larger of the two
// sets the end, and the range is never empty for a positive length.
CellRange cellRangeOf(const std::vector<int>& ordinals, int location, int length) noexcept
{
    if (length < 1 || ordinals.empty()) {
        return {};
    }
    auto at = [&](int i) {
        if (i < 0) {
            return ordinals.front();
        }
        return i < static_cast<int>(ordinals.size()) ? ordinals[static_cast<std::size_t>(i)] : ordinals.back();
    };
    const int first = at(location);
    const int last = at(location + length - 1);
    return {first, std::max(first, last) + 1};
}

RunShaper::RunShaper(FontLookup& lookup) : lookup_(lookup) {}

// Derived from the object's address, not from its name or size, so two Font objects of the same
// face normally get different values.
uint64_t RunShaper::fontIdentity(const Font& font) noexcept
{
    return static_cast<uint64_t>(std::hash<const void*>{}(&font));
}

std::optional<ShaperRun> RunShaper::shapeText(QStringView text, const FontPtr& font, uint64_t fallbackTag)
{
    if (text.isEmpty() || !font) {
        return std::nullopt;
    }
    // fallbackTag only keeps entries apart; it is not passed on to the shaping itself.
    ShaperKey key{
        font->postScriptName(), font->pointSize(),
        std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())),
        fallbackTag, font->cascadeIdentity()};
    if (const ShaperRun* hit = cache_.find(key)) {
        return *hit;
    }
    auto run = shapeUncached(text, font);
    if (run) {
        cache_.insert(std::move(key), *run);
    }
    return run;
}

std::optional<ShaperRun> RunShaper::shapeUncached(QStringView text, const FontPtr& font)
{
    if (text.isEmpty() || !font) {
        return std::nullopt;
    }
    // Both conditions matter: the table covers printable ASCII alone, so one other character sends
    // the whole text through HarfBuzz.
    const AsciiShaping* ascii = font->asciiShaping();
    if (!ascii || !AsciiShaping::isPrintableAscii(text)) {
        return shapeWithHarfBuzz(text, font);
    }
    ShaperGlyphRun run;
    run.font = font;
    const auto n = static_cast<std::size_t>(text.size());
    run.glyphs.resize(n);
    run.positions.resize(n);
    run.stringIndices.resize(n);
    double pen = 0;
    // One glyph per character, so glyph i belongs to UTF-16 unit i. With advances of 512 the pen
    // stands at 0, 8, 16. Each advance is divided and added singly, as in shapeWithHarfBuzz, so
    // that the sums match it exactly.
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[static_cast<qsizetype>(i)].unicode();
        run.glyphs[i] = ascii->glyph(c);
        run.positions[i] = QPointF(pen, 0);
        run.stringIndices[i] = static_cast<int>(i);
        pen += ascii->advance(c) / 64.0;
    }
    ShaperRun out;
    out.glyphCount = static_cast<int>(n);
    out.glyphRuns.push_back(std::move(run));
    return out;
}

std::optional<ShaperRun> RunShaper::shapeWithHarfBuzz(QStringView text, const FontPtr& font)
{
    if (text.isEmpty() || !font) {
        return std::nullopt;
    }
    // Scalars with their UTF-16 positions; unpaired surrogates stand as U+FFFD.
    std::vector<char32_t> scalars;
    std::vector<int> starts;
    const auto n = static_cast<int>(text.size());
    for (int i = 0; i < n;) {
        const char16_t u = text[i].unicode();
        starts.push_back(i);
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            scalars.push_back(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            i += 2;
        } else {
            scalars.push_back(QChar::isSurrogate(u) ? U'\uFFFD' : char32_t(u));
            i += 1;
        }
    }
    // A closing entry, so that starts[next] is valid when the last cluster ends at scalars.size().
    starts.push_back(n);

    // Items of consecutive clusters that share a font.
    struct Item {
        int start;
        int end;
        FontPtr font;
    };
    std::vector<Item> items;
    for (std::size_t c = 0; c < scalars.size();) {
        const std::size_t next = GraphemeSegmenter::nextBoundary(scalars, c);
        const std::u32string_view cluster(scalars.data() + c, next - c);
        FontPtr used = font;
        // Without a fallback the cluster stays in the requested font, so no text is dropped.
        if (FontLookup::needsFallback(*font, cluster)) {
            if (FontPtr fallback = lookup_.fallbackFont(*font, cluster)) {
                used = std::move(fallback);
            }
        }
        const int start = starts[c];
        const int end = starts[next];
        // Neighbouring clusters in the same Font object become one item, which lets HarfBuzz kern
        // and join across them.
        if (!items.empty() && items.back().font == used) {
            items.back().end = end;
        } else {
            items.push_back({start, end, std::move(used)});
        }
        c = next;
    }

    // Marks the UTF-16 offsets where a grapheme begins, since HarfBuzz reports clusters in UTF-16
    // units while the segmenter counts scalars.
    std::vector<bool> graphemeStart(static_cast<std::size_t>(n) + 1, false);
    for (std::size_t c = 0; c < scalars.size(); c = GraphemeSegmenter::nextBoundary(scalars, c)) {
        graphemeStart[static_cast<std::size_t>(starts[c])] = true;
    }

    ShaperRun out;
    double pen = 0;
    hb_buffer_t* buffer = hb_buffer_create();
    auto shapeItem = [&](const Item& item, const hb_feature_t* features, unsigned featureCount) {
        // Clearing also drops the direction and script, so they are set again for each item.
        hb_buffer_clear_contents(buffer);
        // Passing the whole text with an offset gives HarfBuzz the surrounding context and makes
        // cluster values offsets into the full text, so they need no adjustment later.
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.utf16()), n,
                            static_cast<unsigned>(item.start), item.end - item.start);
        // Left to right in logical order whatever the script: the row's visual order is settled.
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(item.font->harfBuzzFont(), buffer, features, featureCount);
    };
    auto totalAdvance = [&] {
        unsigned count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        hb_position_t total = 0;
        for (unsigned g = 0; g < count; ++g) {
            total += positions[g].x_advance;
        }
        return total;
    };
    // A ligature joins characters of several cells into one glyph. Fonts made for a grid draw it
    // as wide as those cells; one narrower than its characters set apart (a typesetting "fi" in
    // a monospaced font) would leave the cells after it empty, so such text goes without.
    const hb_feature_t noLigatures[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('h', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    // True when a glyph's cluster spans the start of another grapheme. For "fi" as one glyph, from
    // is 0 and to is 2, and offset 1 starts a grapheme. For "e" with a combining accent, offset 1
    // starts none, so it does not count. The inner search skips glyphs that share a cluster and
    // relies on clusters rising from left to right.
    auto joinsCharacters = [&](const Item& item) {
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        for (unsigned g = 0; g < count; ++g) {
            const auto from = static_cast<int>(infos[g].cluster);
            int to = item.end;
            for (unsigned h = g + 1; h < count; ++h) {
                if (static_cast<int>(infos[h].cluster) > from) {
                    to = static_cast<int>(infos[h].cluster);
                    break;
                }
            }
            for (int i = from + 1; i < to && i <= n; ++i) {
                if (graphemeStart[static_cast<std::size_t>(i)]) {
                    return true;
                }
            }
        }
        return false;
    };
    for (const Item& item : items) {
        shapeItem(item, nullptr, 0);
        if (joinsCharacters(item)) {
            // Measured before the second shaping, which overwrites the buffer.
            const hb_position_t joined = totalAdvance();
            shapeItem(item, noLigatures, static_cast<unsigned>(std::size(noLigatures)));
            // If a joined glyph advances 512 and its letters apart 1024, the separate letters
            // stay. If both come to 1024, the ligature fills its cells and the item is shaped once
            // more with it.
            if (totalAdvance() <= joined) {
                shapeItem(item, nullptr, 0);
            }
        }
        unsigned count = 0;
        // Fetched only after the last shaping, because these arrays belong to the buffer and
        // earlier pointers do not outlive a reshape.
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        if (count == 0) {
            continue;
        }
        ShaperGlyphRun run;
        run.font = item.font;
        run.glyphs.reserve(count);
        run.positions.reserve(count);
        run.stringIndices.reserve(count);
        for (unsigned g = 0; g < count; ++g) {
            run.glyphs.push_back(static_cast<uint16_t>(infos[g].codepoint));
            // Offsets move only this glyph; the advance alone moves the pen, which goes on into
            // the next item.
            run.positions.emplace_back(pen + positions[g].x_offset / 64.0, positions[g].y_offset / 64.0);
            run.stringIndices.push_back(static_cast<int>(infos[g].cluster));
            pen += positions[g].x_advance / 64.0;
        }
        out.glyphCount += static_cast<int>(count);
        out.glyphRuns.push_back(std::move(run));
    }
    hb_buffer_destroy(buffer);
    return out;
}

} // namespace vorlith

#pragma once

#include <QRectF>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

struct hb_font_t;
struct hb_face_t;
struct FT_FaceRec_;

namespace vorlith {

class AsciiShaping;
class Font;
using FontPtr = std::shared_ptr<const Font>;

// One face of a font file at one size. Sizes are in points; the renderer asks for a font at its
// pixel size (points times the rendering scale), so there a point is a pixel. Metrics and shaping
// go through HarfBuzz, whose font objects may be used from any thread; rasterising goes through
// FreeType under the font's own lock.
class Font {
public:
    // The face `index` of a font file at a point size; none (and the reason) when the file
    // cannot be read as a font or the size is not positive.
    [[nodiscard]] static FontPtr fromFile(const std::string& file, int index, double pointSize,
                                          std::string* error = nullptr);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The same face at another size, shared through FontLookup (without a cascade: sized copies
    // are for rasterising, shaping happens at the frame's own fonts).
    [[nodiscard]] FontPtr withPointSize(double pointSize) const;
    // The same face at the same size drawing the characters it lacks from `cascade` first, in
    // order, before the system's choice. A font object of its own, so caches keyed by font tell
    // it from the plain face; none when the file cannot be read again.
    [[nodiscard]] FontPtr withCascade(std::vector<FontPtr> cascade) const;
    [[nodiscard]] const std::vector<FontPtr>& cascade() const noexcept { return cascade_; }
    // Tells cascades apart: 0 without one, else a hash of the cascade's faces and sizes.
    [[nodiscard]] uint64_t cascadeIdentity() const noexcept { return cascadeIdentity_; }

    [[nodiscard]] const std::string& file() const noexcept { return file_; }
    [[nodiscard]] int faceIndex() const noexcept { return index_; }
    [[nodiscard]] const std::string& postScriptName() const noexcept { return postScriptName_; }
    [[nodiscard]] const std::string& familyName() const noexcept { return family_; }
    [[nodiscard]] double pointSize() const noexcept { return pointSize_; }

    // Line metrics in points: ascent and descent positive, leading the line gap.
    [[nodiscard]] double ascent() const noexcept { return ascent_; }
    [[nodiscard]] double descent() const noexcept { return descent_; }
    [[nodiscard]] double leading() const noexcept { return leading_; }
    [[nodiscard]] double underlineThickness() const noexcept { return underlineThickness_; }
    [[nodiscard]] double underlinePosition() const noexcept { return underlinePosition_; }
    [[nodiscard]] double xHeight() const noexcept { return xHeight_; }
    // The face draws colour glyphs (CBDT, sbix or COLR).
    [[nodiscard]] bool isColor() const noexcept { return isColor_; }
    // The face has only fixed bitmap sizes (a colour emoji font): bitmaps are scaled to the size.
    [[nodiscard]] bool isScaledBitmap() const noexcept { return isScaledBitmap_; }

    // The glyph of a code point, 0 when the face has none.
    [[nodiscard]] uint32_t glyphForCodePoint(char32_t codePoint) const noexcept;
    // The glyph of a code point followed by a variation selector, 0 when the face has none.
    [[nodiscard]] uint32_t glyphForVariation(char32_t codePoint, char32_t selector) const noexcept;
    [[nodiscard]] double advance(uint32_t glyph) const noexcept;
    // The glyph's bounding box in points relative to its origin, y up (empty for a blank glyph).
    // Kept for the last glyphBoundsLimit glyphs asked: a colour bitmap's box costs a decode, an
    // outline's a walk of its points (a CJK face draws from tens of thousands).
    [[nodiscard]] QRectF glyphBounds(uint32_t glyph) const noexcept;
    static constexpr std::size_t glyphBoundsLimit = 32768;

    // The tags of the face's tables ('GSUB' as 0x47535542).
    [[nodiscard]] std::vector<uint32_t> tableTags() const;
    [[nodiscard]] bool hasTable(uint32_t tag) const;
    // A table's bytes; none when the face has no such table.
    [[nodiscard]] std::optional<std::vector<uint8_t>> copyTable(uint32_t tag) const;

    // How runs of printable ASCII shape in this font, when shaping cannot change them; decided on
    // the first call.
    [[nodiscard]] const AsciiShaping* asciiShaping() const;

    // HarfBuzz's font for shaping (owned by this font).
    [[nodiscard]] hb_font_t* harfBuzzFont() const noexcept { return hbFont_; }

    // Runs f(FT_Face) under the font's lock with the face set to this font's size.
    template <typename F>
    auto withFace(F&& f) const
    {
        std::lock_guard lock(faceMutex_);
        return f(ftFace_);
    }
    // For a scaled bitmap face: pixels per point of the selected strike (size / strike size).
    [[nodiscard]] double bitmapScale() const noexcept { return bitmapScale_; }

    [[nodiscard]] static constexpr uint32_t tag(char a, char b, char c, char d) noexcept
    {
        return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8)
               | uint32_t(uint8_t(d));
    }

private:
    Font() = default;

    std::string file_;
    int index_ = 0;
    double pointSize_ = 0;
    std::string postScriptName_;
    std::string family_;
    double ascent_ = 0;
    double descent_ = 0;
    double leading_ = 0;
    double underlineThickness_ = 0;
    double underlinePosition_ = 0;
    double xHeight_ = 0;
    bool isColor_ = false;
    bool isScaledBitmap_ = false;
    double bitmapScale_ = 1;
    hb_face_t* hbFace_ = nullptr;
    hb_font_t* hbFont_ = nullptr;
    mutable std::mutex faceMutex_;
    FT_FaceRec_* ftFace_ = nullptr;
    mutable std::mutex boundsMutex_;
    mutable std::unordered_map<uint32_t, QRectF> bounds_;
    std::vector<FontPtr> cascade_;
    uint64_t cascadeIdentity_ = 0;
    mutable std::once_flag asciiOnce_;
    mutable std::unique_ptr<const AsciiShaping> ascii_;
};

} // namespace vorlith

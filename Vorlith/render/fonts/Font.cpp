/*
 * Opens one font file through two libraries: FreeType supplies names and the face to rasterise,
 * HarfBuzz the metrics, glyph lookups and raw tables. fromFile fills a private object and hands it
 * out as const only when every step has succeeded. After that only lazily filled state changes:
 * the glyph boxes behind their own mutex and the ASCII analysis behind a once-flag. Another size
 * comes from the shared FontLookup, but a cascade opens the file again, since it is stored in the
 * font object itself.
 */
#include "Vorlith/render/fonts/Font.h"

#include "Vorlith/base/HashCombine.h"
#include "Vorlith/render/fonts/AsciiShaping.h"
#include "Vorlith/render/fonts/FontLookup.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <functional>

namespace vorlith {

namespace {

// FreeType's library object is shared; creating and destroying faces takes its lock.
std::mutex& libraryMutex()
{
    static std::mutex m;
    return m;
}

FT_Library library()
{
    // The static is initialised once even when threads race here. A failed start is remembered as
    // null, which fromFile tests before opening a face.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            return FT_Library{nullptr};
        }
        return l;
    }();
    return lib;
}

// HarfBuzz positions are kept in 1/64 points.
constexpr double hbUnits = 64.0;

} // namespace

// The shared pointer owns the half-built font from the start, so each early return runs the
// destructor, which releases the handles already set and skips the null ones.
FontPtr Font::fromFile(const std::string& file, int index, double pointSize, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error) {
            *error = why;
        }
        return FontPtr{};
    };
    // Written as a negated comparison so that NaN fails too; isfinite then turns away infinity.
    if (!(pointSize > 0) || !std::isfinite(pointSize)) {
        return fail("the point size is not positive");
    }
    std::shared_ptr<Font> font(new Font);
    font->file_ = file;
    font->index_ = index;
    font->pointSize_ = pointSize;
    {
        std::lock_guard lock(libraryMutex());
        if (!library() || FT_New_Face(library(), file.c_str(), index, &font->ftFace_) != 0) {
            font->ftFace_ = nullptr;
            return fail("the file is not a readable font");
        }
    }
    FT_Face face = font->ftFace_;
    if (const char* ps = FT_Get_Postscript_Name(face)) {
        font->postScriptName_ = ps;
    }
    if (face->family_name) {
        font->family_ = face->family_name;
    }
    if (FT_IS_SCALABLE(face)) {
        // FreeType takes sizes in 1/64 point, so 12.5 points becomes 800. At 72 dpi a point is
        // exactly a pixel.
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pointSize * 64)), 72, 72);
    } else if (face->num_fixed_sizes > 0) {
        // Choose the strike nearest above the size (else the largest) and scale its bitmaps.
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            const double bestPx = face->available_sizes[best].y_ppem / 64.0;
            const double px = face->available_sizes[i].y_ppem / 64.0;
            // With strikes of 20, 40 and 32 and a size of 30, best moves from 20 to 40 (larger
            // while still too small), then to 32 (smaller but still enough). At size 50 it would
            // stay at 40, the largest.
            if ((bestPx < pointSize && px > bestPx) || (px >= pointSize && px < bestPx)) {
                best = i;
            }
        }
        if (FT_Select_Size(face, best) != 0) {
            return fail("no bitmap size of the font can be selected");
        }
        font->isScaledBitmap_ = true;
        // A strike of 32 pixels used at 16 points gives 0.5.
        font->bitmapScale_ = pointSize / (face->available_sizes[best].y_ppem / 64.0);
    } else {
        return fail("the font has neither outlines nor bitmap sizes");
    }

    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!blob) {
        return fail("the file cannot be read");
    }
    font->hbFace_ = hb_face_create(blob, static_cast<unsigned>(index));
    // The face holds its own reference to the blob, so only the local one is dropped here.
    hb_blob_destroy(blob);
    // FreeType reads Type 1 files that HarfBuzz cannot: such a face would shape every character
    // to the missing glyph.
    if (hb_face_get_glyph_count(font->hbFace_) == 0) {
        return fail("the font cannot be shaped (not an OpenType or TrueType font)");
    }
    font->hbFont_ = hb_font_create(font->hbFace_);
    // The scale is the length of one em: 12 points gives 768, which makes each HarfBuzz position
    // come out in 1/64 points.
    const int scale = static_cast<int>(std::lround(pointSize * hbUnits));
    hb_font_set_scale(font->hbFont_, scale, scale);
    hb_font_set_ptem(font->hbFont_, static_cast<float>(pointSize));
    // HarfBuzz ignores setters on an immutable font, so scale and ptem have to be set before this.
    hb_font_make_immutable(font->hbFont_);

    hb_font_extents_t extents{};
    hb_font_get_h_extents(font->hbFont_, &extents);
    font->ascent_ = extents.ascender / hbUnits;
    // HarfBuzz's descender is negative below the baseline: -192 becomes a descent of 3 points.
    font->descent_ = -extents.descender / hbUnits;
    font->leading_ = extents.line_gap / hbUnits;
    hb_position_t v = 0;
    if (hb_ot_metrics_get_position(font->hbFont_, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &v) && v > 0) {
        font->underlineThickness_ = v / hbUnits;
    } else {
        font->underlineThickness_ = pointSize / 14.0;
    }
    if (hb_ot_metrics_get_position(font->hbFont_, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &v)) {
        font->underlinePosition_ = v / hbUnits;
    }
    // The x-height from the OS/2 table, else the height of the "x" glyph.
    if (hb_ot_metrics_get_position(font->hbFont_, HB_OT_METRICS_TAG_X_HEIGHT, &v) && v > 0) {
        font->xHeight_ = v / hbUnits;
    } else if (const uint32_t x = font->glyphForCodePoint(U'x')) {
        // The boxes are y up, so QRectF's bottom(), its greatest y, is the top edge of the letter.
        font->xHeight_ = font->glyphBounds(x).bottom();
    }
    font->isColor_ = font->hasTable(tag('C', 'B', 'D', 'T')) || font->hasTable(tag('s', 'b', 'i', 'x'))
                     || font->hasTable(tag('C', 'O', 'L', 'R'));
    return font;
}

Font::~Font()
{
    if (hbFont_) {
        hb_font_destroy(hbFont_);
    }
    if (hbFace_) {
        hb_face_destroy(hbFace_);
    }
    if (ftFace_) {
        std::lock_guard lock(libraryMutex());
        FT_Done_Face(ftFace_);
    }
}

FontPtr Font::withPointSize(double pointSize) const
{
    return FontLookup::shared().fontForFile(file_, index_, pointSize);
}

// Goes through fromFile and not the cache because the cascade is written into the result: on a
// cached face it would show up for all its other users. The const cast reaches an object nobody
// else holds yet.
FontPtr Font::withCascade(std::vector<FontPtr> cascade) const
{
    std::erase_if(cascade, [](const FontPtr& f) { return !f; });
    std::shared_ptr<Font> copy = std::const_pointer_cast<Font>(fromFile(file_, index_, pointSize_));
    if (!copy) {
        return nullptr;
    }
    std::size_t identity = 0x9E3779B97F4A7C15ULL;
    for (const FontPtr& f : cascade) {
        hashCombine(identity, std::hash<std::string>{}(f->file()));
        hashCombine(identity, std::hash<int>{}(f->faceIndex()));
        hashCombine(identity, std::hash<double>{}(f->pointSize()));
    }
    copy->cascade_ = std::move(cascade);
    // 0 is reserved for "no cascade", so a hash that happens to be 0 becomes 1.
    copy->cascadeIdentity_ = copy->cascade_.empty() ? 0 : (identity == 0 ? 1 : identity);
    return copy;
}

uint32_t Font::glyphForCodePoint(char32_t codePoint) const noexcept
{
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(hbFont_, codePoint, &glyph) ? glyph : 0;
}

uint32_t Font::glyphForVariation(char32_t codePoint, char32_t selector) const noexcept
{
    hb_codepoint_t glyph = 0;
    return hb_font_get_variation_glyph(hbFont_, codePoint, selector, &glyph) ? glyph : 0;
}

double Font::advance(uint32_t glyph) const noexcept { return hb_font_get_glyph_h_advance(hbFont_, glyph) / hbUnits; }

// The lock is not held while the box is computed. Two threads may work out the same glyph;
// try_emplace then keeps the first entry.
QRectF Font::glyphBounds(uint32_t glyph) const noexcept
{
    {
        std::lock_guard lock(boundsMutex_);
        if (const auto it = bounds_.find(glyph); it != bounds_.end()) {
            return it->second;
        }
    }
    QRectF bounds;
    hb_glyph_extents_t e{};
    if (hb_font_get_glyph_extents(hbFont_, glyph, &e) && e.width != 0 && e.height != 0) {
        // HarfBuzz gives the top-left bearing and a negative height for y-up fonts.
        const double x = e.x_bearing / hbUnits;
        const double top = e.y_bearing / hbUnits;
        const double w = e.width / hbUnits;
        const double h = -e.height / hbUnits;
        // A y bearing of 640 and a height of -768 give top 10 and h 12, so the rectangle starts at
        // y -2 and ends at 10.
        bounds = QRectF(x, h >= 0 ? top - h : top, w, std::abs(h)).normalized();
    }
    std::lock_guard lock(boundsMutex_);
    if (bounds_.size() >= glyphBoundsLimit) {
        bounds_.clear();
    }
    bounds_.try_emplace(glyph, bounds);
    return bounds;
}

// An unusable analysis leaves the pointer null, and the once-flag keeps it from being repeated.
const AsciiShaping* Font::asciiShaping() const
{
    std::call_once(asciiOnce_, [this] {
        auto analysis = std::make_unique<AsciiShaping>(AsciiShaping::analyse(*this));
        if (analysis->usable()) {
            ascii_ = std::move(analysis);
        }
    });
    return ascii_.get();
}

std::vector<uint32_t> Font::tableTags() const
{
    std::vector<uint32_t> tags(64);
    std::vector<uint32_t> all;
    unsigned offset = 0;
    // count goes in as the room in tags and comes back as the number written. A face with 70
    // tables takes two rounds, 64 and then 6.
    while (true) {
        unsigned count = static_cast<unsigned>(tags.size());
        const unsigned total = hb_face_get_table_tags(hbFace_, offset, &count, tags.data());
        all.insert(all.end(), tags.begin(), tags.begin() + count);
        offset += count;
        if (count == 0 || offset >= total) {
            break;
        }
    }
    return all;
}

// HarfBuzz answers with an empty blob for a missing table, so a table of length zero counts as
// absent too.
bool Font::hasTable(uint32_t t) const
{
    hb_blob_t* blob = hb_face_reference_table(hbFace_, t);
    const bool present = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    return present;
}

std::optional<std::vector<uint8_t>> Font::copyTable(uint32_t t) const
{
    hb_blob_t* blob = hb_face_reference_table(hbFace_, t);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::optional<std::vector<uint8_t>> out;
    if (data && length > 0) {
        // The bytes belong to the blob and have to be copied before it is released.
        out.emplace(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
    }
    hb_blob_destroy(blob);
    return out;
}

} // namespace vorlith

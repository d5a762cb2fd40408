/*
 * Turns a terminal snapshot into the quads of a GPU frame, as one set of lists or as buffers per
 * row. buildDrawData repeats buildRows until a pass leaves the atlases unchanged; a pass reuses or
 * prepares each visible row, places it at its screen row and adds the cursor last. Preparing
 * shapes text and puts glyphs into a grayscale or a colour atlas. The caches hang together: rows
 * hold normalised texture coordinates, glyph entries hold atlas texels, and glyph keys hold tokens
 * tied to font addresses, so a change in one layer has to empty those built on it.
 */
#include "Vorlith/render/gl/RowDrawDataBuilder.h"

#include "Vorlith/base/Profiling.h"
#include "Vorlith/render/cpu/GlyphSlotFitting.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/glyphs/BlockElements.h"
#include "Vorlith/render/glyphs/BoxDrawing.h"
#include "Vorlith/render/glyphs/CaretLine.h"
#include "Vorlith/render/glyphs/CellGlyphFit.h"
#include "Vorlith/render/glyphs/PowerlineRenderer.h"
#include "Vorlith/render/gl/BufferPool.h"
#include "Vorlith/render/gl/DrawGeometry.h"
#include "common/Log.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorlith {

namespace {

// The token fills the low 32 bits and the glyph number the next 16, so two different pairs cannot
// share a key: token 5 with glyph 3 gives 0x300000005.
uint64_t glyphKey(uint32_t token, uint16_t glyph) { return uint64_t{token} | (uint64_t{glyph} << 32); }

double R(double x) { return roundHalfAway(x); }

float fl(double v) { return static_cast<float>(v); }

struct UV {
    float u0, v0, u1, v1;
};

// Divides by the atlas's present size, so the result goes stale when the atlas grows: a region at
// x 256 is 0.25 in a 1024 atlas but 0.125 in a 2048 one.
UV uvOf(const AtlasRegion& r, const GlyphAtlas& atlas)
{
    const double size = static_cast<double>(atlas.size());
    return {fl(r.x / size), fl(r.y / size), fl((r.x + r.width) / size), fl((r.y + r.height) / size)};
}

// Fitting of a glyph into its cells (pixels; origin on the baseline): dx, dy in points.
struct Fit {
    // The defaults mean no shift and no scaling, which is what fitGlyph returns for a glyph it
    // leaves alone.
    double dx = 0, dy = 0, sx = 1, sy = 1;
};

} // namespace

// Measures the ink on the raster font, which is already at device size, but takes the advance from
// the unscaled font and multiplies it by scale, so both end in pixels.
GlyphMetrics glyphFittingMetrics(const Font& raster, const Font& fitting, uint32_t glyph, double scale)
{
    const QRectF ink = raster.glyphBounds(glyph);
    GlyphMetrics m{ink.x(), ink.y(), ink.width(), ink.height(), fitting.advance(glyph) * scale};
    // A colour font's size may not follow the requested scale, so the ink is corrected by the
    // ratio of wanted to actual growth. With scale 2 and ascents 10 and 16 the font grew by 1.6,
    // so k is 1.25. The vertical middle is kept: ink from 0 to 16 becomes -2 to 18. The ascent
    // tests keep the divisions away from zero.
    if (scale != 1 && raster.isColor() && raster.ascent() > 0 && fitting.ascent() > 0) {
        const double k = scale / (raster.ascent() / fitting.ascent());
        const double middle = m.inkY + m.inkHeight / 2;
        m.inkWidth *= k;
        m.inkHeight *= k;
        m.inkY = middle - m.inkHeight / 2;
    }
    return m;
}

namespace {

// The shared fitting rules in device pixels; the shifts come back in points.
Fit fitGlyph(const GlyphMetrics& m, int64_t w, double cellW, double cellH, double baseline, double scale,
             double primaryAscentPx, const std::optional<TerminalGlyphPlacementPolicy>& policy, bool standsAlone)
{
    // Without a policy, a one-column glyph that shares its cell or spans several is not fitted. A
    // scale of zero or less also leaves here, because the shifts are divided by it below.
    if ((!policy && w < 2 && !standsAlone) || scale <= 0) {
        return {};
    }
    const CellGlyphFitInput input{cellW * scale,
                                  cellH * scale,
                                  baseline * scale,
                                  static_cast<int>(std::min<int64_t>(w, INT32_MAX)),
                                  primaryAscentPx,
                                  m.horizontalAdvance,
                                  QRectF(m.inkX, m.inkY, m.inkWidth, m.inkHeight),
                                  standsAlone};
    const CellGlyphFit fit = fitGlyphInCells(input, policy);
    // Only the shifts are lengths: 3 pixels at scale 2 come back as 1.5 points, while sx and sy
    // are ratios and pass through.
    return {fit.dx / scale, fit.dy / scale, fit.sx, fit.sy};
}

// The platform style decides whether there is an underline at all: zero gives none even when an
// engine style is set. Otherwise an engine style other than none wins, and a platform value
// outside the three listed cases falls back to single.
std::optional<UnderlineStyle> decorationStyle(const SnapshotTextAttributes& a)
{
    if (a.underlineStyle == 0) {
        return std::nullopt;
    }
    if (a.engineUnderlineStyle && *a.engineUnderlineStyle != UnderlineStyle::none) {
        return *a.engineUnderlineStyle;
    }
    switch (a.underlineStyle) {
    case PlatformUnderline::double_: return UnderlineStyle::double_;
    case PlatformUnderline::dotted: return UnderlineStyle::dotted;
    case PlatformUnderline::dashed: return UnderlineStyle::dashed;
    default: return UnderlineStyle::single;
    }
}

} // namespace

void PermanentEmptyGlyphCache::insert(uint64_t key)
{
    // Known keys leave before the size test, so a repeated insert into a full cache does not empty
    // it.
    if (values_.contains(key)) {
        return;
    }
    // The whole set is dropped at the limit. A forgotten key costs one more look at the glyph's
    // ink or one more rasterisation in glyphEntry, not a wrong picture.
    if (values_.size() >= maxEntries) {
        values_.clear();
        ++evictionCount;
    }
    values_.insert(key);
    highWaterCount = std::max<int64_t>(highWaterCount, static_cast<int64_t>(values_.size()));
}

// Needs both atlases: if the grayscale one fails, the colour one is not tried, and either failure
// gives null with the error text where the caller passed a place for it. The start size of 1024 is
// still held to the maximum, so VORLITH_ATLAS_MAX=512 starts both at 512.
std::unique_ptr<RowDrawDataBuilder> RowDrawDataBuilder::make(GpuDevice& device, FontLookup& lookup, bool device16k,
                                                             std::string* error)
{
    auto gray = GlyphAtlas::make(device, 1024, GlyphAtlas::maximumSize(GlyphAtlasFormat::grayscale, device16k),
                                 GlyphAtlasFormat::grayscale);
    auto color = gray ? GlyphAtlas::make(device, 1024, GlyphAtlas::maximumSize(GlyphAtlasFormat::bgra, device16k),
                                         GlyphAtlasFormat::bgra)
                      : nullptr;
    if (!gray || !color) {
        if (error) {
            *error = "Failed to create the glyph atlas.";
        }
        return nullptr;
    }
    return std::unique_ptr<RowDrawDataBuilder>(
        new RowDrawDataBuilder(device, lookup, std::move(gray), std::move(color)));
}

RowDrawDataBuilder::RowDrawDataBuilder(GpuDevice& device, FontLookup& lookup, std::unique_ptr<GlyphAtlas> gray,
                                       std::unique_ptr<GlyphAtlas> color)
    : profileStatistics(TerminalProfiling::statsEnabled()), device_(device), lookup_(lookup),
      grayscaleAtlas_(std::move(gray)), colorAtlas_(std::move(color)), shaper_(lookup)
{}

// The pointer leads into rowCache_, which a build clears or replaces, so it must not be kept
// across the next buildDrawData.
const PreparedRow* RowDrawDataBuilder::preparedRow(uint64_t identityToken) const
{
    auto it = rowCache_.find(identityToken);
    return it == rowCache_.end() ? nullptr : &it->second.prepared;
}

DrawData RowDrawDataBuilder::buildDrawData(const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                                           const FrameGeometry& geometry)
{
    rasterizer_.fontSmoothing = geometry.fontSmoothing;
    DrawData data;
    buildPasses_ = 0;
    if (profileStatistics)
        activeCounters_ = {};
    // Attempts 0 to maxBuildAttempts - 1 may each be thrown away; attempt maxBuildAttempts runs
    // with both atlases frozen and its result is taken. With a limit of 3 that is at most four
    // passes. The freeze guarantees the end: a frozen atlas neither grows nor resets, and glyphs
    // that find no room are left out.
    for (int attempt = 0;; ++attempt) {
        if (attempt == maxBuildAttempts) {
            corvane::systemLog("Fault: Vorlith MetalAtlas: glyph working set exceeds max atlas capacity; some glyphs "
                               "will be skipped this frame");
            grayscaleAtlas_->frozen = true;
            colorAtlas_->frozen = true;
        }
        // Cleared for each pass, so that the test after buildRows speaks of this pass alone.
        atlasInvalidatedDuringBuild_ = false;
        data = buildRows(snapshot, context, geometry);
        ++buildPasses_;
        if (profileStatistics)
            activeCounters_.rowsRebuilt += rowsRebuilt_;
        if (!atlasInvalidatedDuringBuild_ || attempt > maxBuildAttempts - 1) {
            break;
        }
        // checkAtlasChange emptied the cache during the pass, but buildRows filled it again at its
        // end, including rows prepared before the change. Without this second clearing the next
        // pass would reuse their stale coordinates.
        rowCache_.clear();
        if (profileStatistics)
            ++activeCounters_.atlasInvalidationBuildAttempts;
        corvane::systemLogf("Info: Vorlith MetalAtlas: glyph atlas changed during frame build; rebuild pass %d/%d",
                            attempt + 1, maxBuildAttempts);
    }
    // The freeze covers one frame; left on, it would keep later frames from growing or resetting
    // the atlases.
    grayscaleAtlas_->frozen = false;
    colorAtlas_->frozen = false;
    if (profileStatistics)
        totalCounters_.accumulate(activeCounters_);
    return data;
}

FontPtr RowDrawDataBuilder::fontFor(const FontPtr& font, const FrameGeometry& geometry) const
{
    return font ? font : geometry.fonts[0];
}

// Returns the same object for the same font and scale, which rasterFontToken depends on: it keys
// on the address, so another object would get another token and miss the glyphs already in the
// atlas. The key here is an address too, so a font has to live as long as its entry; that is why
// retired cursor fonts are held until buildRows empties this map.
FontPtr RowDrawDataBuilder::scaledFont(const FontPtr& font, double scale)
{
    auto key = std::make_pair(font.get(), scale);
    auto it = scaledFontCache_.find(key);
    if (it != scaledFontCache_.end()) {
        return it->second;
    }
    FontPtr scaled = scale == 1 ? font : font->withPointSize(font->pointSize() * scale);
    scaledFontCache_.emplace(key, scaled);
    return scaled;
}

uint32_t RowDrawDataBuilder::rasterFontToken(const Font& font)
{
    auto it = rasterFontTokens_.find(&font);
    if (it != rasterFontTokens_.end()) {
        return it->second;
    }
    // Cached rows can stay, because they hold coordinates and no tokens. The atlas space of the
    // forgotten glyphs is not given back until a reset.
    if (rasterFontTokens_.size() >= maxRasterFonts) {
        // Tokens are never reused: glyph keys of the old ones die with the maps.
        drawables_.clear();
        permanentEmpty_.clear();
        rasterFontTokens_.clear();
    }
    const uint32_t token = nextRasterToken_++;
    rasterFontTokens_.emplace(&font, token);
    return token;
}

// Has to follow each allocate directly, with the size read before it. Growth leaves texel regions
// right, so only the rows with their normalised coordinates go; a reset also makes the glyph
// entries worthless. Reset is tested first because one allocate can grow and still have to reset,
// and that needs the wider clearing.
void RowDrawDataBuilder::checkAtlasChange(GlyphAtlas& atlas, int64_t sizeBefore)
{
    if (atlas.didReset()) {
        drawables_.clear();
        customGlyphCache_.clear();
        rowCache_.clear();
        atlasInvalidatedDuringBuild_ = true;
    } else if (atlas.size() != sizeBefore) {
        rowCache_.clear();
        atlasInvalidatedDuringBuild_ = true;
    }
}

// Looks among the drawn glyphs, then among the known blank ones, and only then measures,
// rasterises and packs. No value means nothing to draw; blank glyphs are remembered as such, while
// a failed rasterisation or a full atlas is not, so those are tried again.
std::optional<GlyphEntry> RowDrawDataBuilder::glyphEntry(uint32_t token, const Font& scaled, uint16_t glyph,
                                                         bool* rasterised)
{
    if (rasterised)
        *rasterised = false;
    const uint64_t key = glyphKey(token, glyph);
    if (auto it = drawables_.find(key); it != drawables_.end()) {
        return it->second;
    }
    if (permanentEmpty_.contains(key)) {
        return std::nullopt;
    }
    const QRectF ink = scaled.glyphBounds(glyph);
    // Written as a negated comparison so that a NaN extent counts as empty as well.
    if (!(ink.width() > 0) || !(ink.height() > 0)) {
        permanentEmpty_.insert(key);
        return std::nullopt;
    }
    auto result = rasterizer_.rasterize(scaled, glyph, ink);
    if (result.kind == GlyphRasterizationResult::Kind::empty) {
        permanentEmpty_.insert(key);
        return std::nullopt;
    }
    if (result.kind != GlyphRasterizationResult::Kind::bitmap || !result.bitmap) {
        return std::nullopt; // tried again on a later build
    }
    const GlyphBitmap& bitmap = *result.bitmap;
    GlyphAtlas& atlas = bitmap.isColor ? *colorAtlas_ : *grayscaleAtlas_;
    // Read before allocate, which may grow the atlas; checkAtlasChange needs the old value to
    // notice.
    const int64_t before = atlas.size();
    auto region = atlas.allocate(bitmap.width, bitmap.height);
    // Comes before the region test, since allocate can reset the atlas and still find no place,
    // and before the emplace below, since a clearing after it would drop the entry just made.
    checkAtlasChange(atlas, before);
    if (!region) {
        return std::nullopt;
    }
    atlas.upload(*region, bitmap.pixels.data(), bitmap.width, bitmap.height);
    GlyphEntry entry{
        *region,        double(bitmap.width), double(bitmap.height), bitmap.bearing.x(), bitmap.bearing.y(),
        bitmap.isColor, atlas.format()};
    drawables_.emplace(key, entry);
    if (rasterised)
        *rasterised = true;
    return entry;
}

// Draws a box, block or powerline symbol at an exact pixel size and stores it in the grayscale
// atlas. A code point that none of the three drawers knows, a size of zero or less, and a full
// atlas all give no value and leave nothing in the cache.
std::optional<GlyphEntry> RowDrawDataBuilder::customGlyphEntry(uint32_t cp, int64_t width, int64_t height,
                                                               int64_t baseThickness, double scale, bool antiAlias)
{
    const int64_t S = std::max<int64_t>(static_cast<int64_t>(R(scale)), 1);
    // A symbol is cached per size and style, not per code point: 9472 at 16x32 with thickness 2
    // and S 2 is "9472:16x32:2:2", and an "a" follows when it is anti-aliased.
    std::string key = std::to_string(cp) + ":" + std::to_string(width) + "x" + std::to_string(height) + ":"
                      + std::to_string(baseThickness) + ":" + std::to_string(S) + (antiAlias ? "a" : "");
    if (auto it = customGlyphCache_.find(key); it != customGlyphCache_.end()) {
        return it->second;
    }
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    std::optional<std::vector<uint8_t>> pixels;
    if (BoxDrawing::draws(cp)) {
        if (auto b = BoxDrawing::rasterize(cp, w, h, scale, static_cast<int>(baseThickness))) {
            pixels = std::move(b->pixels);
        }
    } else if (blockElementRects(cp)) {
        if (auto b = rasterizeBlockElement(cp, w, h, scale, antiAlias)) {
            pixels = std::move(b->pixels);
        }
    } else if (PowerlineRenderer::shape(cp)) {
        // Painted in white on transparent, so that alpha is the coverage; the grayscale atlas
        // keeps just that byte.
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read, so its drawing is
            // complete by then.
            QPainter painter(&image);
            // The painter works in points after this, which is why the rectangle and the line
            // thickness are divided by scale: 16 pixels at scale 2 are passed as 8.
            painter.scale(scale, scale);
            PowerlineRenderer::paint(painter, cp, QRectF(0, 0, w / scale, h / scale), scale, scale,
                                     static_cast<double>(std::max<int64_t>(baseThickness, 1)) / scale, Qt::white);
        }
        pixels.emplace(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            std::memcpy(&(*pixels)[static_cast<size_t>(y) * w * 4], image.constScanLine(y), static_cast<size_t>(w) * 4);
        }
    }
    // GlyphAtlas::upload gets a bare pointer and reads w * h * 4 bytes from it, so a drawer's
    // result of another length must stop here.
    if (!pixels || pixels->size() != static_cast<size_t>(w) * h * 4) {
        return std::nullopt;
    }
    const int64_t before = grayscaleAtlas_->size();
    auto region = grayscaleAtlas_->allocate(width, height);
    // As in glyphEntry, stale entries are cleared before the new one is stored, and also when no
    // region was found.
    checkAtlasChange(*grayscaleAtlas_, before);
    if (!region) {
        return std::nullopt;
    }
    grayscaleAtlas_->upload(*region, pixels->data(), width, height);
    // Both bearings are zero because the bitmap is made to the size of its cells and has no offset
    // from their corner.
    GlyphEntry entry{*region, double(width), double(height), 0, 0, false, GlyphAtlasFormat::grayscale};
    customGlyphCache_.emplace(std::move(key), entry);
    return entry;
}

// Uploads an image once and reuses the texture while its id, width, height, byte count and
// generation agree. An id missing from the snapshot, an image with no pixels, or a refused texture
// gives null.
GpuTexturePtr RowDrawDataBuilder::kittyTexture(uint32_t imageId, const KittyGraphicsRenderSnapshot& kitty)
{
    auto image = kitty.imagesById.find(imageId);
    if (image == kitty.imagesById.end() || !image->second.rgba) {
        return nullptr;
    }
    const auto& img = image->second;
    // Despite its name, headHash holds the low 32 bits of the content generation; no pixel bytes
    // are hashed.
    const uint32_t headHash = static_cast<uint32_t>(img.contentGeneration);
    auto cached = kittyTextureCache_.find(imageId);
    if (cached != kittyTextureCache_.end() && cached->second.width == img.width && cached->second.height == img.height
        && cached->second.byteCount == img.rgba->size() && cached->second.headHash == headHash) {
        return cached->second.texture;
    }
    // An image whose bytes do not match its size is refused, not read past its end.
    auto rows = premultipliedRows(*img.rgba, img.width, img.height);
    if (!rows) {
        return nullptr;
    }
    auto texture = device_.makeTexture(GpuPixelFormat::rgba8, static_cast<int>(img.width),
                                       static_cast<int>(img.height));
    if (!texture) {
        return nullptr;
    }
    texture->replace(0, 0, static_cast<int>(img.width), static_cast<int>(img.height), rows->data(),
                     static_cast<size_t>(img.width) * 4);
    kittyTextureCache_[imageId] = KittyTexture{img.width, img.height, img.rgba->size(), headHash, texture};
    return texture;
}

// Collects what changes a row's look from outside its own content, so a moved selection or hovered
// link rebuilds the rows it touches and no others. Settings that concern the whole screen belong
// in the cache signature in buildRows instead.
RowDrawDataBuilder::RowCacheInputs RowDrawDataBuilder::rowCacheInputs(const TerminalSnapshot::Row& row,
                                                                      int64_t absoluteRow,
                                                                      const SnapshotRenderContext& context) const
{
    RowCacheInputs inputs;
    inputs.selection = context.selection.selectedColumns(absoluteRow);
    // In the other link modes the range is left out of the comparison, so a change of range there
    // does not make a row look different.
    const bool perRowLink = context.linkHighlightMode == LinkHighlightMode::hover
                            || (context.linkHighlightMode == LinkHighlightMode::hoverWithModifier
                                && context.commandActive);
    if (perRowLink) {
        for (const auto& range : context.linkHighlightRange) {
            if (range.row == absoluteRow) {
                inputs.link = ColumnRange{range.lower, range.upper};
                // The first range on the row is the one recorded; further ranges on the same row
                // do not count in the comparison.
                break;
            }
        }
    }
    inputs.hasBidiLayout = row.bidiLayout.has_value();
    return inputs;
}

// Converts a placed row's lists into GPU buffers. Each cell list is offered the row's old buffer
// of the same kind; image draws are made without one, and those with no vertices or no buffer are
// left out.
RowDrawBuffers RowDrawDataBuilder::makeRowBuffers(const RowDrawData& d, const std::optional<RowDrawBuffers>& previous)
{
    RowDrawBuffers b;
    auto persist = [&](const auto& list, const GpuBufferPtr& old, GpuBufferPtr& buffer, int64_t& count) {
        // sizeof does not evaluate list[0], so an empty list is allowed here.
        auto p = makePersistentBuffer(device_, list.data(), list.size(), sizeof(list[0]), old);
        buffer = std::move(p.buffer);
        count = p.count;
    };
    const RowDrawBuffers none;
    const RowDrawBuffers& old = previous ? *previous : none;
    persist(d.backgroundCells, old.backgroundBuffer, b.backgroundBuffer, b.backgroundCount);
    persist(d.powerlineJoinCells, old.powerlineJoinBuffer, b.powerlineJoinBuffer, b.powerlineJoinCount);
    persist(d.glyphCellsGray, old.glyphGrayBuffer, b.glyphGrayBuffer, b.glyphGrayCount);
    persist(d.glyphCellsColor, old.glyphColorBuffer, b.glyphColorBuffer, b.glyphColorCount);
    persist(d.decorationCells, old.decorationBuffer, b.decorationBuffer, b.decorationCount);
    auto images = [&](const std::vector<ImageDraw>& draws, std::vector<ImageDrawBuffer>& out) {
        for (const auto& draw : draws) {
            if (draw.vertices.empty()) {
                continue;
            }
            auto p = makePersistentBuffer(device_, draw.vertices.data(), draw.vertices.size(), sizeof(GlyphVertex),
                                          nullptr);
            if (p.buffer) {
                out.push_back({draw.texture, p.buffer, p.count});
            }
        }
    };
    images(d.belowBackgroundImageDraws, b.belowBackgroundImageBuffers);
    images(d.underImageDraws, b.underImageBuffers);
    images(d.placeholderImageDraws, b.placeholderImageBuffers);
    images(d.overImageDraws, b.overImageBuffers);
    images(d.otherImageDraws, b.otherImageBuffers);
    return b;
}

// Runs one pass over the visible rows. It may return data that is already stale, when a later
// glyph changed an atlas that earlier rows had read; buildDrawData checks the flag and decides
// whether to keep it.
DrawData RowDrawDataBuilder::buildRows(const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                                       const FrameGeometry& geometry)
{
    DrawData out;
    // Drops the textures of images that have left the snapshot. erase gives the next iterator, so
    // the loop must not step past it as well.
    for (auto it = kittyTextureCache_.begin(); it != kittyTextureCache_.end();) {
        it = snapshot.kittyGraphics.imagesById.contains(it->first) ? std::next(it) : kittyTextureCache_.erase(it);
    }
    const FontPtr normal = geometry.fonts[0];
    const auto range = visibleLineRange(snapshot);
    // With no font or no visible line the frame is empty, and the row cache stays as it was.
    if (!normal || !range) {
        return out;
    }
    FrameMetrics fm;
    fm.normal = normal;
    fm.ascent = normal->ascent();
    const double scale = geometry.renderingScale;
    fm.row.cellWidth = geometry.cellWidth;
    fm.row.cellHeight = geometry.cellHeight;
    fm.row.baselineOffset = baselineOffset(geometry.cellHeight, normal->ascent(), normal->descent(), normal->leading());
    fm.row.scale = scale;
    fm.row.viewHeight = geometry.viewHeight;
    fm.row.viewPixelWidth = geometry.viewWidth * scale;
    fm.row.antiAliasCustomBlockGlyphs = geometry.antiAliasCustomBlockGlyphs;
    fm.row.translucentCellBackgroundAlpha = context.translucentCellBackgroundAlpha;
    // An image scale of zero or less is replaced by 1, and the signature below takes the corrected
    // value.
    fm.row.imageScale = geometry.imageScale > 0 ? geometry.imageScale : 1;

    // Holds what touches the rows as a whole, so one difference empties the row cache.
    // commandActive counts in the two modifier modes alone: pressing the key in plain hover mode
    // leaves the signature, and so the cached rows, untouched.
    CacheSignature signature{scale,
                             geometry.cellWidth,
                             geometry.cellHeight,
                             geometry.viewWidth,
                             geometry.viewHeight,
                             snapshot.rowCount,
                             snapshot.cols,
                             normal->postScriptName(),
                             normal->pointSize(),
                             snapshot.isAltBuffer,
                             static_cast<int64_t>(snapshot.kittyGraphics.imagesById.size()),
                             static_cast<int64_t>(snapshot.kittyGraphics.placements.size()),
                             snapshot.kittyGraphics.storageGeneration,
                             context.identity,
                             context.glyphFallbackProvider ? context.glyphFallbackProvider->cacheIdentity() : 0,
                             snapshot.style.textBlinkVisible,
                             context.linkHighlightMode,
                             context.enableOsc8Hyperlinks,
                             (context.linkHighlightMode == LinkHighlightMode::hoverWithModifier
                              || context.linkHighlightMode == LinkHighlightMode::alwaysWithModifier)
                                 && context.commandActive,
                             context.customBlockGlyphs,
                             geometry.antiAliasCustomBlockGlyphs,
                             fm.row.imageScale};
    signature.plainText = plainTextEnabled;
    if (!cacheSignature_ || !(*cacheSignature_ == signature)) {
        // A new fallback provider can bring new fonts, so the maps keyed by font address or token
        // are emptied together, and the retired cursor fonts are let go once no map refers to
        // them. customGlyphCache_ stays, as its symbols come from no font.
        if (!cacheSignature_ || cacheSignature_->glyphFallbackIdentity != signature.glyphFallbackIdentity) {
            drawables_.clear();
            permanentEmpty_.clear();
            rasterFontTokens_.clear();
            scaledFontCache_.clear();
            retiredCursorFallbackFonts_.clear();
        }
        rowCache_.clear();
        cacheSignature_ = signature;
    }
    textBuilder_.resetContextCaches(context);

    // Decides the form of the result: aggregated mode joins the rows into out.frame, the other
    // mode gives out.rows one set of buffers per row.
    const bool aggregated = geometry.bufferingMode == MetalBufferingMode::perFrameAggregated;
    if (aggregated) {
        out.frame.emplace();
    }
    // Gathers the rows of this pass and replaces rowCache_ at the end, so a row that has scrolled
    // out of view loses its entry.
    std::unordered_map<uint64_t, RowCacheEntry> visited;
    visited.reserve(static_cast<size_t>(range->last - range->first + 1));
    rowsRebuilt_ = 0;
    plainRows_ = 0;
    pruneInlineImageTextures();
    const KittyTextureSource textures = [&](uint32_t id) { return kittyTexture(id, snapshot.kittyGraphics); };
    uint64_t anonymous = uint64_t{1} << 63; // rows without an identity are never reused
    for (int64_t r = range->first; r <= range->last; ++r) {
        // The snapshot's rows start at firstRow: with firstRow 100, absolute row 103 is at index
        // 3. A visible row the snapshot does not hold is passed over.
        const int64_t index = r - snapshot.firstRow;
        if (index < 0 || index >= static_cast<int64_t>(snapshot.rows.size())) {
            continue;
        }
        const auto& row = *snapshot.rows[static_cast<size_t>(index)];
        const int64_t screenRow = r - range->yDisp;
        const auto inputs = rowCacheInputs(row, r, context);
        const uint64_t token = row.sourceIdentityToken ? *row.sourceIdentityToken : anonymous++;
        // The entry is moved out before other work because prepareRow can clear rowCache_ through
        // checkAtlasChange, which would destroy an entry still inside. If a token occurs twice in
        // a frame, the second row finds no entry and is prepared afresh; both are drawn and the
        // first is cached.
        std::optional<RowCacheEntry> entry;
        if (auto it = rowCache_.find(token); it != rowCache_.end()) {
            entry = std::move(it->second);
            rowCache_.erase(it);
        }
        // The same generation and inputs are enough for a row without a bidi layout. A row with
        // one must also have the same revision and screen row, so it is prepared again when it
        // scrolls.
        const bool reusable = entry && row.sourceIdentityToken && entry->sourceGeneration == row.sourceGeneration
                              && entry->inputs == inputs
                              && (!inputs.hasBidiLayout
                                  || (entry->revision == row.revision && entry->screenRow == screenRow));
        if (reusable) {
            const bool hasStorage = aggregated ? entry->data.has_value() : entry->buffers.has_value();
            // A reusable row is placed again if it moved or if it has no storage for the present
            // buffering mode. Scrolling from screen row 5 to 4 therefore costs new positions, but
            // no shaping or rasterising. Clearing the other form keeps one from going stale beside
            // the other.
            if (entry->screenRow != screenRow || !hasStorage) {
                RowDrawData placed = placeRow(entry->prepared, screenRow, fm.row, snapshot.kittyGraphics, textures);
                if (aggregated) {
                    entry->data = std::move(placed);
                    entry->buffers.reset();
                } else {
                    entry->buffers = makeRowBuffers(placed, entry->buffers);
                    entry->data.reset();
                }
                entry->screenRow = screenRow;
            }
            entry->revision = row.revision;
        } else {
            RowCacheEntry fresh;
            fresh.sourceGeneration = row.sourceGeneration;
            fresh.revision = row.revision;
            fresh.inputs = inputs;
            fresh.prepared = prepareRow(row, r, context, geometry, fm);
            fresh.screenRow = screenRow;
            RowDrawData placed = placeRow(fresh.prepared, screenRow, fm.row, snapshot.kittyGraphics, textures);
            if (aggregated) {
                fresh.data = std::move(placed);
            } else {
                // The replaced entry still hands over its buffers, so that their storage can serve
                // the new content.
                fresh.buffers = makeRowBuffers(placed, entry ? entry->buffers : std::nullopt);
            }
            entry = std::move(fresh);
            ++rowsRebuilt_;
        }
        if (entry->buffers) {
            // A copy goes out because the entry itself moves into visited below.
            out.rows.push_back(*entry->buffers);
        }
        if (entry->data && out.frame) {
            out.frame->append(*entry->data);
        }
        visited.emplace(token, std::move(*entry));
    }
    rowCache_ = std::move(visited);
    // Runs after the new cache is in place: the cursor's glyph can change an atlas as well, and
    // checkAtlasChange then clears these rows and asks for another pass.
    buildCursorVertices(snapshot, context, geometry, fm, range->first, range->last, out);
    return out;
}

// Produces the parts of a row that do not depend on its screen row, so a scrolled row needs just
// placeRow. The plain-row path is tried first; what it declines goes through attributed segments,
// where custom symbols, images and text runs are handled in turn.
PreparedRow RowDrawDataBuilder::prepareRow(const TerminalSnapshot::Row& row, int64_t absoluteRow,
                                           const SnapshotRenderContext& context, const FrameGeometry& geometry,
                                           const FrameMetrics& fm)
{
    const ProfilingInterval plainAttempt = ProfilingInterval::begin(ProfilingEvent::rowPlain);
    auto plain = preparePlainRowIfPlain(row, absoluteRow, context, geometry, fm);
    plainAttempt.end();
    if (plain) {
        ++plainRows_;
        return std::move(*plain);
    }
    PreparedRow prepared;
    const auto visualCells = bidiVisualCells(row);
    const AttributedRow text = textBuilder_.attributedSegments(row, absoluteRow, context,
                                                               visualCells ? &*visualCells : nullptr);
    if (row.line) {
        prepared.renderMode = row.line->renderMode();
    }
    const double scale = geometry.renderingScale;
    const double cellW = geometry.cellWidth;
    const double cellH = geometry.cellHeight;
    // Cells are measured in whole pixels, at least one: width 8.4 at scale 2 gives 16.8, so 17.
    // Lines of custom glyphs are 1.35 times the underline and no thinner than S: thickness 1 at
    // scale 2 gives 2.7, so 3.
    const int64_t Wc = std::max<int64_t>(static_cast<int64_t>(R(cellW * scale)), 1);
    const int64_t Hc = std::max<int64_t>(static_cast<int64_t>(R(cellH * scale)), 1);
    const int64_t S = std::max<int64_t>(static_cast<int64_t>(R(scale)), 1);
    const int64_t T = std::max<int64_t>(static_cast<int64_t>(R(fm.normal->underlineThickness() * scale * 1.35)), S);

    // Custom glyphs: box drawings, block elements, powerline symbols.
    auto custom = [&](const auto& item, int64_t width, int64_t thickness, bool antiAlias,
                      std::vector<PreparedCustomGlyph>& out) {
        // The coordinates are worked out after the entry is obtained, since making it may grow the
        // atlas they are divided by. A symbol with no entry is left out of the row.
        if (auto e = customGlyphEntry(item.codePoint, width, Hc, thickness, scale, antiAlias)) {
            const UV uv = uvOf(e->region, *grayscaleAtlas_);
            out.push_back(PreparedCustomGlyph{item.column, item.columnWidth, width, e->width, e->height, item.codePoint,
                                              uv.u0, uv.v0, uv.u1, uv.v1, toFloat4(item.foregroundColor)});
        }
    };
    for (const auto& item : text.boxDrawings) {
        custom(item, item.columnWidth * Wc, T, false, prepared.boxDrawings);
    }
    for (const auto& item : text.blockElements) {
        // Without anti-aliasing the rounded cell is multiplied, so blocks keep to the whole-pixel
        // grid; with it the full width is rounded once. Three columns of 8.4 at scale 1 are 24
        // pixels the first way and 25 the second.
        const int64_t w = geometry.antiAliasCustomBlockGlyphs ? std::max<int64_t>(
                              static_cast<int64_t>(R(static_cast<double>(item.columnWidth) * cellW * scale)), 1)
                                                              : item.columnWidth * Wc;
        custom(item, w, 0, geometry.antiAliasCustomBlockGlyphs, prepared.blockElements);
    }
    for (const auto& item : text.powerlineGlyphs) {
        custom(item, item.columnWidth * Wc, T, true, prepared.powerlineGlyphs);
    }
    prepared.kittyPlaceholders = text.placeholders;
    appendRowImages(row, context.cols, geometry, prepared);

    const Float4 defaultForeground = toFloat4(context.effectiveForegroundColor);
    for (const auto& segment : text.segments) {
        if (segment.text.empty()) {
            continue;
        }
        // A view without a copy, so the segment has to outlive the runs taken from it by start and
        // length.
        const QStringView segmentText(segment.text.data(), static_cast<qsizetype>(segment.text.size()));
        std::vector<int> ordinals(segment.utf16ToCellOrdinal.begin(), segment.utf16ToCellOrdinal.end());
        const int64_t c = segment.column;
        const int64_t w = segment.columnWidth;
        for (const auto& run : segment.runs) {
            if (!run.attributes || run.length < 1) {
                continue;
            }
            const SnapshotTextAttributes& a = *run.attributes;
            const FontPtr runFont = fontFor(a.font, geometry);
            if (!runFont) {
                continue;
            }
            const uint64_t tag = a.glyphPolicy ? RunShaper::fontIdentity(*runFont) : 0;
            auto shaped = shaper_.shapeText(segmentText.mid(run.start, run.length), runFont, tag);
            // This comes ahead of the background, so a run that yields no glyphs adds neither
            // background nor decoration.
            if (!shaped || shaped->glyphCount < 1) {
                continue;
            }
            const CellRange cells = cellRangeOf(ordinals, static_cast<int>(run.start), static_cast<int>(run.length));
            // Backgrounds: selected runs and runs with a background of their own.
            const std::optional<RenderColor> background = a.selectionBackgroundColor
                                                              ? a.selectionBackgroundColor
                                                              : (a.explicitBackground
                                                                     ? std::optional<RenderColor>(a.background)
                                                                     : std::nullopt);
            // A selection colour wins over the run's own background. A run with neither adds no
            // cell.
            if (background) {
                // The cell range is half open and counts cells of w columns: c 10, w 2 and cells 1
                // to 3 cover columns 12 to 16, a width of 4.
                const int64_t start = c + cells.lower * w;
                const int64_t end = c + cells.upper * w;
                if (end - start >= 1) {
                    prepared.backgrounds.push_back({start, end - start, toFloat4(*background)});
                }
            }
            const double runBaselineY = !shaped->glyphRuns.empty() && !shaped->glyphRuns[0].positions.empty()
                                            ? shaped->glyphRuns[0].positions[0].y()
                                            : 0;
            const Float4 foreground = toFloat4(a.foreground);
            const double primaryAscentPx = a.glyphPolicy ? fm.ascent * scale : 0;
            for (size_t gr = 0; gr < shaped->glyphRuns.size(); ++gr) {
                const auto& glyphRun = shaped->glyphRuns[gr];
                if (!glyphRun.font) {
                    continue;
                }
                // Compares addresses to learn whether shaping stayed with one of the frame's fonts
                // or went to another for these glyphs.
                bool isFrameFont = false;
                for (const auto& f : geometry.fonts) {
                    isFrameFont = isFrameFont || (f && f.get() == glyphRun.font.get());
                }
                // Neighbours matter just for one-column text without a policy in a font outside
                // the frame's set; elsewhere standsAlone stays false.
                const bool tracking = !a.glyphPolicy && w == 1 && !isFrameFont;
                const FontPtr scaled = scaledFont(glyphRun.font, scale);
                const uint32_t token = rasterFontToken(*scaled);
                auto ordinalOf = [&](int stringIndex) {
                    return cellOrdinal(stringIndex, run.start, segment.utf16ToCellOrdinal);
                };
                std::optional<int64_t> lastOrdinal;
                double cellFirstX = 0;
                for (size_t i = 0; i < glyphRun.glyphs.size(); ++i) {
                    auto entry = glyphEntry(token, *scaled, glyphRun.glyphs[i]);
                    if (!entry || !(entry->width > 0) || !(entry->height > 0)) {
                        continue;
                    }
                    // The cell this glyph belongs to, counted within the segment; several glyphs
                    // may share one, such as a letter and its mark.
                    const int64_t k = ordinalOf(glyphRun.stringIndices[i]);
                    bool standsAlone = false;
                    if (tracking) {
                        // Neighbours are sought across glyph-run borders, because a font change
                        // can split one cell's glyphs between two runs. At the start there is no
                        // previous cell, and at the end the next one is cells.upper.
                        std::optional<int64_t> previous;
                        if (i > 0) {
                            previous = ordinalOf(glyphRun.stringIndices[i - 1]);
                        } else if (gr > 0 && !shaped->glyphRuns[gr - 1].stringIndices.empty()) {
                            previous = ordinalOf(shaped->glyphRuns[gr - 1].stringIndices.back());
                        }
                        int64_t next = cells.upper;
                        if (i + 1 < glyphRun.glyphs.size()) {
                            next = ordinalOf(glyphRun.stringIndices[i + 1]);
                        } else if (gr + 1 < shaped->glyphRuns.size()
                                   && !shaped->glyphRuns[gr + 1].stringIndices.empty()) {
                            next = ordinalOf(shaped->glyphRuns[gr + 1].stringIndices.front());
                        }
                        // True for the sole glyph of exactly one cell. In cells 4, 5, 6 the middle
                        // glyph stands alone; in 4, 5, 5 it shares its cell, and in 4, 5, 7 it
                        // covers two, so neither of those is fitted on this ground.
                        standsAlone = previous != k && next == k + 1;
                    }
                    const double px = glyphRun.positions[i].x();
                    double offsetInCell = 0;
                    // The first glyph of a cell starts on the grid, so shaped advances cannot
                    // drift away from the columns. Later glyphs of that cell keep their distance
                    // from it: a letter at 20.3 and a mark at 21.8 give offsets 0 and 1.5.
                    if (lastOrdinal && *lastOrdinal == k) {
                        offsetInCell = px - cellFirstX;
                    } else {
                        cellFirstX = px;
                    }
                    Fit fit;
                    // fitGlyph would return the identity in the remaining cases, so measuring the
                    // glyph is spared.
                    if (a.glyphPolicy || w >= 2 || standsAlone) {
                        const auto metrics = glyphFittingMetrics(*scaled, *glyphRun.font, glyphRun.glyphs[i], scale);
                        fit = fitGlyph(metrics, w, cellW, cellH, fm.row.baselineOffset, scale, primaryAscentPx,
                                       a.glyphPolicy, standsAlone);
                    }
                    const double column = static_cast<double>(c + k * w);
                    const GlyphAtlas& atlas = entry->isColor ? *colorAtlas_ : *grayscaleAtlas_;
                    const UV uv = uvOf(entry->region, atlas);
                    PreparedGlyph g;
                    // Cell position, offset and shift are points and are scaled, while the bearing
                    // comes from the bitmap and is in pixels already. Column 3 of width 8 at scale
                    // 2 with bearing 1 starts at 49.
                    g.x0 = scale * (column * cellW + offsetInCell + fit.dx) + entry->bearingX * fit.sx;
                    g.x1 = g.x0 + entry->width * fit.sx;
                    // The vertical parts stay separate, because the screen row is not known yet;
                    // placeRow receives it. The shaped y and the fitting shift are in points,
                    // bearing and height in pixels.
                    g.coreTextY = glyphRun.positions[i].y();
                    g.fitDY = fit.dy;
                    g.bearingY = entry->bearingY * fit.sy;
                    g.height = entry->height * fit.sy;
                    g.u0 = uv.u0;
                    g.v0 = uv.v0;
                    g.u1 = uv.u1;
                    g.v1 = uv.v1;
                    // A colour glyph carries white in place of the text colour, since its pixels
                    // bring their own colours.
                    g.color = entry->isColor ? Float4{1, 1, 1, 1} : foreground;
                    g.usesColorAtlas = entry->isColor;
                    prepared.glyphs.push_back(g);
                    lastOrdinal = k;
                }
            }
            // Underline and strikethrough, one span per cell.
            std::vector<PreparedDecorationSpan> spans;
            // The right edge uses the cell width rounded up, so neighbouring spans overlap and
            // leave no gap: with width 8.4 at scale 1, the second cell's span runs from 8.4 to
            // 17.4 and the third starts at 16.8.
            for (int64_t j = cells.lower; j < cells.upper; ++j) {
                const double x = static_cast<double>(c + j * w) * cellW;
                spans.push_back({scale * x, scale * (x + static_cast<double>(w) * std::ceil(cellW)), runBaselineY});
            }
            if (auto style = decorationStyle(a)) {
                // Rounded to whole pixels and turned back into points, with half a point as the
                // least: 0.7 at scale 2 is 1.4 pixels, so 1 pixel or 0.5 points. Thickness and
                // position come from the frame's normal font, so underlines line up across runs in
                // different fonts.
                const double t = std::max(R(fm.normal->underlineThickness() * scale) / scale, 0.5);
                const bool isDouble = *style == UnderlineStyle::double_;
                // A double underline is passed on as a single style with a separate flag.
                prepared.decorations.push_back(
                    PreparedDecoration{isDouble ? UnderlineStyle::single : *style, isDouble,
                                       a.underlineColor ? toFloat4(*a.underlineColor) : defaultForeground, t * scale,
                                       fm.normal->underlinePosition(), t, spans});
            }
            if (a.strikethroughStyle != 0) {
                // Bit 0x100 gives dotted and is tested first, no bit of 0x600 gives single, and
                // the rest is dashed: 0x200 is dashed, 0x300 dotted. The doubled flag needs both
                // bits of 0x9, so 0x1 alone is one line.
                const int s = a.strikethroughStyle;
                const UnderlineStyle style = (s & 0x100)        ? UnderlineStyle::dotted
                                             : (s & 0x600) == 0 ? UnderlineStyle::single
                                                                : UnderlineStyle::dashed;
                const double t = std::max(R(runFont->underlineThickness() * scale) / scale, 0.5);
                // The line goes halfway up the run font's own x, so it follows a larger or smaller
                // font: thickness 1 and height 9 put it at 5. A font without that glyph uses half
                // its ascent as the height.
                const uint32_t x = runFont->glyphForCodePoint(U'x');
                const double xHeight = x != 0 ? runFont->glyphBounds(x).height() : runFont->ascent() / 2;
                prepared.decorations.push_back(PreparedDecoration{
                    style, (s & 0x9) == 0x9, a.strikethroughColor ? toFloat4(*a.strikethroughColor) : defaultForeground,
                    t * scale, (t + xHeight) * 0.5, t, spans});
            }
        }
    }
    return prepared;
}

// Adds the cursor's shape and, for a focused block, the character on top in the caret text colour.
// The early returns follow the order of the cases: hidden or out of view, blinked off, unfocused
// outline, underline, bar, then block.
void RowDrawDataBuilder::buildCursorVertices(const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                                             const FrameGeometry& geometry, const FrameMetrics& fm, int64_t first,
                                             int64_t last, DrawData& out)
{
    if (!snapshot.cursor || snapshot.cursor->hidden) {
        return;
    }
    const SnapshotCursor& cursor = *snapshot.cursor;
    if (cursor.absoluteRow < first || cursor.absoluteRow > last || cursor.visualCol < 0
        || cursor.visualCol >= snapshot.cols) {
        return;
    }
    const CursorStyle style = snapshot.cursorStyle;
    const bool blinking = style == CursorStyle::blinkBlock || style == CursorStyle::blinkUnderline
                          || style == CursorStyle::blinkBar;
    // Blinking applies with focus only; an unfocused cursor keeps its outline in both blink
    // phases.
    if (geometry.cursorHasFocus && blinking && !cursorBlinkOn) {
        return;
    }
    const double s = geometry.renderingScale;
    // On a line that is not single width, columns are twice as wide, which doubles both the
    // cursor's start and its extent.
    const double f = cursor.renderMode == RenderLineMode::single ? 1 : 2;
    const double cellWpx = geometry.cellWidth * s;
    const double cellHpx = geometry.cellHeight * s;
    // y runs upward from the view's lower edge: with view height 100 and cell height 20, the first
    // visible row has its bottom at 80.
    const double rowBottom = geometry.viewHeight
                             - static_cast<double>(cursor.absoluteRow - snapshot.yDisp + 1) * geometry.cellHeight;
    const double b = rowBottom * s;
    const double t = b + cellHpx;
    const double x0 = cellWpx * static_cast<double>(cursor.visualCol) * f;
    const double x1 = x0 + cellWpx * f * static_cast<double>(cursor.columnWidth);
    const Float4 color = toFloat4(context.caretColor);
    auto quad = [&](double ax, double ay, double bx, double by) {
        appendQuadVertices(out.cursorColorVertices, PlainQuad{{fl(ax), fl(ay)}, {fl(bx), fl(by)}}, color);
    };
    if (!geometry.cursorHasFocus) {
        // The upright sides run between the top and bottom bars, so no corner is covered twice,
        // which would show with a translucent caret colour. The line is 1.5 points wide, but at
        // least one pixel.
        const double w = std::max(1.5 * s, 1.0);
        quad(x0, b, x1, b + w);
        quad(x0, t - w, x1, t);
        quad(x0, b + w, x0 + w, t - w);
        quad(x1 - w, b + w, x1, t - w);
        return;
    }
    const double thin = std::max(2 * s, 1.0);
    if (style == CursorStyle::blinkUnderline || style == CursorStyle::steadyUnderline) {
        quad(x0, b, x1, b + thin);
        return;
    }
    if (style == CursorStyle::blinkBar || style == CursorStyle::steadyBar) {
        quad(x0, b, x0 + thin, t);
        return;
    }
    quad(x0, b, x1, t);

    // The character under a block cursor, in the caret text colour.
    const CaretRenderData& data = cursor.renderData;
    // When blinking text is in its hidden phase, the block stays and the character is left out.
    if (!snapshot.style.textBlinkVisible && data.cellAttribute.style.contains(CharacterStyle::blink)) {
        return;
    }
    const Float4 textColor = toFloat4(context.caretTextColor);
    // The character is cut to the cursor's rectangle, so the caret text colour does not spill into
    // neighbouring cells.
    const Float2 clipLo{fl(x0), fl(b)};
    const Float2 clipHi{fl(x1), fl(t)};
    if (context.customBlockGlyphs && PowerlineRenderer::shape(static_cast<uint32_t>(data.code))) {
        const int64_t w = std::max<int64_t>(static_cast<int64_t>(R(cellWpx * static_cast<double>(cursor.columnWidth))),
                                            1);
        const int64_t h = std::max<int64_t>(static_cast<int64_t>(R(cellHpx)), 1);
        const int64_t S = std::max<int64_t>(static_cast<int64_t>(R(s)), 1);
        const int64_t T = std::max<int64_t>(static_cast<int64_t>(R(fm.normal->underlineThickness() * s * 1.35)), S);
        auto entry = customGlyphEntry(static_cast<uint32_t>(data.code), w, h, T, s, true);
        if (!entry) {
            return;
        }
        double y0 = b;
        double height = entry->height;
        // A double-height glyph spans two rows and the clip keeps this row's half. With b 80 and
        // cells 20 high, the top half is placed from 60 to 100 and cut to 80 to 100; the lower
        // half runs from 80 to 120 and is cut to the same range.
        if (cursor.renderMode == RenderLineMode::doubledTop) {
            y0 = b - cellHpx;
            height *= 2;
        } else if (cursor.renderMode == RenderLineMode::doubledDown) {
            height *= 2;
        }
        // Read after customGlyphEntry, which may have changed the atlas size.
        const UV uv = uvOf(entry->region, *grayscaleAtlas_);
        const TexturedQuad q{
            {fl(x0), fl(y0)}, {fl(x0 + entry->width * f), fl(y0 + height)}, {uv.u0, uv.v0}, {uv.u1, uv.v1}};
        if (auto c = clipTexturedQuad(q, clipLo, clipHi, false)) {
            appendQuadVertices(out.cursorGlyphVerticesGray, *c, textColor);
        }
        return;
    }
    if (data.code == 0 || data.character.empty() || data.character == " ") {
        return;
    }
    // Typeset as the caret view typesets it: the cell's font, or the host's fallback font and
    // placement policy for a placed character that font lacks.
    const TerminalGlyphFallbackProvider* provider = context.glyphFallbackProvider.get();
    CaretTextAttributes attributes = caretTextAttributes(
        data.cellAttribute, data.character, context.fonts, provider,
        [&](double pointSize) { return cursorFallbackFont(*provider, pointSize); });
    const FontPtr normal = fontFor(nullptr, geometry);
    if (!attributes.font) {
        attributes.font = normal;
    }
    const QString text = caretText(data.character, attributes.glyphPolicy.has_value());
    const auto line = typesetCaretLine(text, attributes, shaper_);
    if (!line) {
        return;
    }
    // In points from the view's lower edge; it is scaled together with the glyph's own y and
    // fitting shift below.
    const double baselineY = rowBottom + fm.row.baselineOffset;
    for (const CaretGlyphRun& run : *line) {
        const FontPtr runFont = run.font ? run.font : normal;
        if (!runFont) {
            continue;
        }
        const FontPtr scaled = scaledFont(runFont, s);
        const uint32_t token = rasterFontToken(*scaled);
        const double primaryAscentPx = run.policy ? fm.ascent * s : 0;
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            // May pack a new glyph and so mark the pass as stale, just as a row's glyph does.
            auto entry = glyphEntry(token, *scaled, run.glyphs[i]);
            if (!entry) {
                continue;
            }
            // Fitted into the cursor's cells like the row's glyph, except that a lone narrow glyph
            // is never shrunk here: the cursor rectangle cuts it.
            Fit fit;
            if (run.policy || cursor.columnWidth >= 2) {
                fit = fitGlyph(glyphFittingMetrics(*scaled, *runFont, run.glyphs[i], s), cursor.columnWidth,
                               geometry.cellWidth, geometry.cellHeight, fm.row.baselineOffset, s, primaryAscentPx,
                               run.policy, false);
            }
            const double positionY = i < run.positions.size() ? run.positions[i].y() : 0;
            // The lower-left corner is snapped to whole pixels: column 3 of width 8.4 at scale 1
            // with bearing 0.5 is 25.7, so 26. The size is added unrounded afterwards.
            const float gx0 = roundHalfAway(
                fl((geometry.cellWidth * f * static_cast<double>(cursor.visualCol) + fit.dx * f) * s
                   + entry->bearingX * fit.sx));
            const float gy0 = roundHalfAway(fl((positionY + baselineY + fit.dy) * s + entry->bearingY * fit.sy));
            const GlyphAtlas& atlas = entry->isColor ? *colorAtlas_ : *grayscaleAtlas_;
            const UV uv = uvOf(entry->region, atlas);
            const TexturedQuad q{{gx0, gy0},
                                 {fl(gx0 + entry->width * fit.sx), fl(gy0 + entry->height * fit.sy)},
                                 {uv.u0, uv.v0},
                                 {uv.u1, uv.v1}};
            // A glyph wholly outside the cursor rectangle yields no quad. The rest goes to the
            // list that matches its atlas, since the coordinates are valid for that texture alone.
            if (auto c = clipTexturedQuad(q, clipLo, clipHi, false)) {
                appendQuadVertices(entry->isColor ? out.cursorGlyphVerticesColor : out.cursorGlyphVerticesGray, *c,
                                   entry->isColor ? Float4{1, 1, 1, 1} : textColor);
            }
        }
    }
}

// Remembers one font, for the latest provider identity and size, so repeated frames get the same
// address and scaledFont finds its entry. A null answer is remembered too, so the provider is not
// asked again until the identity or size changes.
FontPtr RowDrawDataBuilder::cursorFallbackFont(const TerminalGlyphFallbackProvider& provider, double pointSize)
{
    const uint64_t identity = provider.cacheIdentity();
    if (!cursorFallback_ || cursorFallback_->identity != identity || cursorFallback_->pointSize != pointSize) {
        // If the old font were freed now, a new one could be given the same address and match the
        // old one's scaled entry.
        if (cursorFallback_ && cursorFallback_->font) {
            // Kept until the caches that key on its address are emptied.
            retiredCursorFallbackFonts_.push_back(std::move(cursorFallback_->font));
        }
        cursorFallback_ = CursorFallbackFont{identity, pointSize, provider.fallbackFont(pointSize)};
    }
    return cursorFallback_->font;
}

} // namespace vorlith

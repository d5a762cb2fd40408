/*
 * Turns names, files and characters into shared Font objects by asking fontconfig and remembering
 * the answers. A missing character goes from fallbackFont to searchFallback, which tries the
 * primary font's cascade and then the system's fonts in fontconfig's order, loading faces through
 * the same cache as the other lookups. One mutex guards all the maps: the public entry points take
 * it, while searchFallback and the methods ending in Locked expect it to be held already. Results
 * carry the point size asked for, so size is part of the keys.
 */
#include "Vorlith/render/fonts/FontLookup.h"

#include "Vorlith/base/HashCombine.h"
#include "Vorlith/render/fonts/GlyphPlacementPolicy.h"
#include "Vorlith/unicode/UnicodeProperties.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>

namespace vorlith {

namespace {

// Reaching one of these limits empties the whole map instead of evicting single entries; later
// requests fill it again.
constexpr std::size_t maximumCachedFallbacks = 4096;
constexpr std::size_t maximumCachedScalarFallbacks = 65536;
constexpr std::size_t maximumFallbackPrimaries = 64;
constexpr std::size_t maximumCachedFaces = 512;
constexpr std::size_t maximumCachedCascades = 64;

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // tolower is undefined for negative values other than EOF, hence the casts for bytes above
    // 0x7F.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A pattern can hold several values of one property, such as a family name in several languages,
// so each is tried until the index runs past the last.
bool patternNames(FcPattern* p, const char* object, std::string_view name)
{
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(p, object, i, &value) == FcResultMatch; ++i) {
        if (equalIgnoringCase(reinterpret_cast<const char*>(value), name)) {
            return true;
        }
    }
    return false;
}

// Scalars that take no glyph of their own in a cluster.
bool isIgnorable(char32_t c)
{
    return c == 0x200C || c == 0x200D || isVariationSelector(c) || (c >= 0xE0020 && c <= 0xE007F);
}

} // namespace

// A text selector anywhere in the cluster outweighs everything else: U+2764 U+FE0E is false,
// U+2764 U+FE0F is true.
bool FontLookup::wantsEmojiPresentation(std::u32string_view cluster) noexcept
{
    if (std::find(cluster.begin(), cluster.end(), U'\uFE0E') != cluster.end()) {
        return false;
    }
    for (const char32_t c : cluster) {
        if (c == 0xFE0F || c == 0x20E3 || (c >= 0x1F1E6 && c <= 0x1F1FF)) { // selector, keycap, flags
            return true;
        }
        if (c > 0xFF && UnicodeProperties::isExtendedPictographic(c)
            && !UnicodeProperties::isTextPresentationEmoji(c)) {
            return true;
        }
    }
    return false;
}

// The instance is never deleted, so code that runs during static destruction can still reach it.
FontLookup& FontLookup::shared()
{
    static FontLookup* instance = new FontLookup;
    return *instance;
}

FontPtr FontLookup::fontForFile(const std::string& file, int index, double pointSize)
{
    std::lock_guard lock(mutex_);
    return fontForFileLocked(file, index, pointSize);
}

// Requires mutex_ to be held. A file that fails to load is not remembered, so the next request
// tries it again.
FontPtr FontLookup::fontForFileLocked(const std::string& file, int index, double pointSize)
{
    auto key = std::make_tuple(file, index, pointSize);
    if (auto it = faces_.find(key); it != faces_.end()) {
        return it->second;
    }
    FontPtr font = Font::fromFile(file, index, pointSize);
    if (font) {
        if (faces_.size() >= maximumCachedFaces) {
            faces_.clear(); // fonts in use stay alive with their users
            // A name kept past this point would return the old object while a lookup by file made
            // a new one for the same face.
            named_.clear();
        }
        faces_.emplace(std::move(key), font);
    }
    return font;
}

FontPtr FontLookup::fontNamed(std::string_view name, double pointSize)
{
    if (name.empty()) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    const auto nameKey = std::make_pair(std::string(name), pointSize);
    if (auto it = named_.find(nameKey); it != named_.end()) {
        return it->second;
    }
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_STYLE, FC_FILE, FC_INDEX,
                                            FC_WEIGHT, FC_SLANT, nullptr);
    FcPattern* any = FcPatternCreate();
    // An empty pattern matches every installed font. The listed patterns carry only the properties
    // in the object set, so whatever the ranking below reads has to be named there.
    FcFontSet* set = FcFontList(nullptr, any, objects);
    FcPatternDestroy(any);
    FcObjectSetDestroy(objects);
    if (!set) {
        return nullptr;
    }
    // A full or PostScript name picks its face; a family name picks the family's upright face
    // nearest to regular weight. Faces that cannot be loaded (a Type 1 file beside the family's
    // OpenType one) give way to the next best.
    std::vector<std::pair<int, FcPattern*>> ranked;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        int score = 0;
        if (patternNames(p, FC_FULLNAME, name) || patternNames(p, FC_POSTSCRIPT_NAME, name)) {
            score = 1'000'000;
        } else if (patternNames(p, FC_FAMILY, name)) {
            // A property that cannot be read as an integer leaves its default in place, so such a
            // face ranks as regular or upright.
            int weight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(p, FC_SLANT, 0, &slant);
            // Being slanted costs more than being bold: a regular italic scores 95,000 and an
            // upright bold 98,800. Either stays far below a full-name match.
            score = 100'000 - std::abs(weight - FC_WEIGHT_REGULAR) * 10 - (slant == FC_SLANT_ROMAN ? 0 : 5000);
        }
        if (score > 0) {
            ranked.emplace_back(score, p);
        }
    }
    // Stable, so faces with equal scores keep fontconfig's order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    FontPtr font;
    for (const auto& candidate : ranked) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(candidate.second, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        FcPatternGetInteger(candidate.second, FC_INDEX, 0, &index);
        if ((font = fontForFileLocked(reinterpret_cast<const char*>(file), index, pointSize))) {
            break;
        }
    }
    // The set owns the ranked patterns and their file strings, so it has to outlive the loop
    // above.
    FcFontSetDestroy(set);
    if (font) {
        if (named_.size() >= maximumCachedFaces) {
            named_.clear();
        }
        named_.emplace(nameKey, font);
    }
    return font;
}

// Equal requests share one font object, which lets caches keyed by font work across callers. The
// given cascade replaces the one base has; it is not added to it.
FontPtr FontLookup::cascadedFont(const FontPtr& base, const std::vector<FontPtr>& cascade)
{
    if (!base) {
        return nullptr;
    }
    std::vector<FontPtr> entries;
    for (const FontPtr& f : cascade) {
        // The face itself adds nothing; the same face twice neither.
        if (!f || (f->file() == base->file() && f->faceIndex() == base->faceIndex())) {
            continue;
        }
        if (std::none_of(entries.begin(), entries.end(), [&](const FontPtr& e) {
                return e->file() == f->file() && e->faceIndex() == f->faceIndex();
            })) {
            entries.push_back(f);
        }
    }
    if (entries.empty()) {
        // A base that already has a cascade is swapped for the plain face. fontForFile takes
        // mutex_ itself, so this has to happen before the lock below.
        return base->cascade().empty() ? base : fontForFile(base->file(), base->faceIndex(), base->pointSize());
    }
    CascadeKey key{base->file(), base->faceIndex(), base->pointSize(), {}};
    for (const FontPtr& f : entries) {
        key.cascade.emplace_back(f->file(), f->faceIndex(), f->pointSize());
    }
    std::lock_guard lock(mutex_);
    if (auto it = cascaded_.find(key); it != cascaded_.end()) {
        return it->second;
    }
    // withCascade opens the file through Font::fromFile and not through this class, so it does not
    // come back for the mutex held here.
    FontPtr font = base->withCascade(std::move(entries));
    if (font) {
        if (cascaded_.size() >= maximumCachedCascades) {
            cascaded_.clear(); // fonts in use stay alive with their users
        }
        cascaded_.emplace(std::move(key), font);
    }
    return font;
}

// Looks at single characters, not at whether the font joins them: for a letter followed by U+200D
// only the letter has to have a glyph.
bool FontLookup::covers(const Font& font, std::u32string_view cluster)
{
    bool any = false;
    for (const char32_t c : cluster) {
        if (isIgnorable(c)) {
            continue;
        }
        any = true;
        if (font.glyphForCodePoint(c) == 0) {
            return false;
        }
    }
    if (!any) { // a cluster of joiners or selectors alone needs them drawn
        for (const char32_t c : cluster) {
            if (font.glyphForCodePoint(c) == 0) {
                return false;
            }
        }
    }
    return true;
}

bool FontLookup::needsFallback(const Font& primary, std::u32string_view cluster)
{
    if (!covers(primary, cluster)) {
        return true;
    }
    // Having the glyphs is not enough for an emoji: a monochrome font that covers the cluster
    // still gets a search for a colour face.
    return !primary.isColor() && wantsEmojiPresentation(cluster);
}

std::size_t FontLookup::FallbackKeyHash::operator()(const FallbackKey& k) const noexcept
{
    std::size_t h = std::hash<std::u32string>{}(k.cluster);
    hashCombine(h, std::hash<std::string>{}(k.file));
    hashCombine(h, std::hash<int>{}(k.index));
    hashCombine(h, std::hash<double>{}(k.pointSize));
    hashCombine(h, std::hash<uint64_t>{}(k.cascade));
    return h;
}

// Null means either that the primary font will do or that nothing better was found. The second
// answer is cached as well, so a character no font has does not start a new search each time.
FontPtr FontLookup::fallbackFont(const Font& primary, std::u32string_view cluster)
{
    if (cluster.empty() || !needsFallback(primary, cluster)) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (cluster.size() == 1) {
        // The primary's number fills the upper half and the code point the lower: number 2 with
        // U+4E2D gives 0x0000000200004E2D. This avoids hashing the file name and the cluster for
        // single characters.
        const uint64_t scalarKey = uint64_t{primaryNumberLocked(primary)} << 32 | uint64_t{cluster.front()};
        if (auto it = scalarFallbacks_.find(scalarKey); it != scalarFallbacks_.end()) {
            return it->second;
        }
        FontPtr font = searchFallback(primary, cluster);
        if (scalarFallbacks_.size() >= maximumCachedScalarFallbacks) {
            scalarFallbacks_.clear();
        }
        scalarFallbacks_.emplace(scalarKey, font);
        return font;
    }
    // The cascade identity keeps apart fonts of the same face and size that would search different
    // fonts first.
    FallbackKey key{primary.file(), primary.faceIndex(), primary.pointSize(), primary.cascadeIdentity(),
                    std::u32string(cluster)};
    if (auto it = fallbacks_.find(key); it != fallbacks_.end()) {
        return it->second;
    }
    FontPtr font = searchFallback(primary, cluster);
    if (fallbacks_.size() >= maximumCachedFallbacks) {
        fallbacks_.clear();
    }
    fallbacks_.emplace(std::move(key), font);
    return font;
}

uint32_t FontLookup::primaryNumberLocked(const Font& primary)
{
    for (std::size_t i = 0; i < primaries_.size(); ++i) {
        const Primary& p = primaries_[i];
        if (p.index == primary.faceIndex() && p.pointSize == primary.pointSize()
            && p.cascade == primary.cascadeIdentity() && p.file == primary.file()) {
            return static_cast<uint32_t>(i);
        }
    }
    if (primaries_.size() >= maximumFallbackPrimaries) { // their answers go with them
        // Numbers are positions in this list and start again at 0 after clearing. Old scalar
        // entries would then answer for a different font, so both containers have to be emptied
        // together.
        primaries_.clear();
        scalarFallbacks_.clear();
    }
    primaries_.push_back({primary.file(), primary.faceIndex(), primary.pointSize(), primary.cascadeIdentity()});
    return static_cast<uint32_t>(primaries_.size() - 1);
}

void FontLookup::FontSetDeleter::operator()(_FcFontSet* set) const noexcept
{
    if (set) {
        FcFontSetDestroy(set);
    }
}

// The returned set belongs to the map and stays valid until reset, so callers use it under mutex_
// and do not destroy it. A null result is stored too.
_FcFontSet* FontLookup::fallbackCandidatesLocked(const std::string& family, bool wantsColor)
{
    auto key = std::make_pair(family, wantsColor);
    if (auto it = fallbackCandidates_.find(key); it != fallbackCandidates_.end()) {
        return it->second.get();
    }
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    if (wantsColor) {
        FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    }
    // fontconfig expects both substitutions before sorting: the first applies the user's rules,
    // the second fills in properties still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Trimming is off, so fonts that add no new characters stay in the list. The search needs
    // them, because it may pass over an earlier font that fails to load or has no colour.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    return fallbackCandidates_.emplace(std::move(key), std::unique_ptr<_FcFontSet, FontSetDeleter>(sorted))
        .first->second.get();
}

FontPtr FontLookup::searchFallback(const Font& primary, std::u32string_view cluster)
{
    const bool wantsColor = wantsEmojiPresentation(cluster);
    // The font's own cascade first, in its order; for an emoji a colour face of it before any
    // monochrome one.
    FontPtr monochrome; // a covering font without colour, when colour was asked for
    for (const FontPtr& f : primary.cascade()) {
        if (!covers(*f, cluster)) {
            continue;
        }
        if (wantsColor && !f->isColor()) {
            if (!monochrome) {
                // Only remembered for now: a colour font from the system list still wins over a
                // monochrome one in the cascade.
                monochrome = f;
            }
            continue;
        }
        return f;
    }
    FcCharSet* needed = FcCharSetCreate();
    for (const char32_t c : cluster) {
        if (!isIgnorable(c)) {
            FcCharSetAddChar(needed, c);
        }
    }
    // Follows the same rule as covers: a cluster made only of joiners or selectors has to find a
    // font that has those.
    if (FcCharSetCount(needed) == 0) {
        for (const char32_t c : cluster) {
            FcCharSetAddChar(needed, c);
        }
    }
    // Coverage ranks below colour and foundry and above family in fontconfig's order, so among
    // the fonts that cover the cluster the order without coverage is the order with it: the
    // candidates are sorted once per family, not once per cluster.
    FcFontSet* sorted = fallbackCandidatesLocked(primary.familyName(), wantsColor);
    FontPtr chosen;
    if (sorted) {
        for (int i = 0; i < sorted->nfont && !chosen; ++i) {
            FcPattern* p = sorted->fonts[i];
            FcCharSet* charset = nullptr;
            FcChar8* file = nullptr;
            // The subtract count is the number of needed characters the font lacks. Testing it on
            // the pattern rules out most candidates without opening their files.
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) != FcResultMatch
                || FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch
                || FcCharSetSubtractCount(needed, charset) != 0) {
                continue;
            }
            int index = 0;
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            if (primary.file() == reinterpret_cast<const char*>(file) && primary.faceIndex() == index) {
                continue;
            }
            FontPtr font = fontForFileLocked(reinterpret_cast<const char*>(file), index, primary.pointSize());
            // Asked again of the loaded face, since the charset comes from fontconfig and the
            // glyphs from HarfBuzz.
            if (!font || !covers(*font, cluster)) {
                continue;
            }
            // Colour in the sort pattern only affects the order; monochrome fonts are still in the
            // list.
            if (wantsColor && !font->isColor()) {
                if (!monochrome) {
                    monochrome = font;
                }
                continue;
            }
            chosen = font;
        }
    }
    FcCharSetDestroy(needed);
    // A monochrome font helps only when the primary lacks a character. If the primary covers the
    // cluster and merely has no colour, the result stays null and the primary draws its own glyph.
    if (!chosen && monochrome && !covers(primary, cluster)) {
        chosen = monochrome;
    }
    return chosen;
}

// Drops the sorted candidate lists too, so the next search asks fontconfig afresh. Fonts still
// held elsewhere live on through their shared pointers.
void FontLookup::reset()
{
    std::lock_guard lock(mutex_);
    faces_.clear();
    named_.clear();
    fallbacks_.clear();
    cascaded_.clear();
    primaries_.clear();
    scalarFallbacks_.clear();
    fallbackCandidates_.clear();
}

} // namespace vorlith

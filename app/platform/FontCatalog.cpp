/*
 * Answers questions about installed fonts by listing all faces or by asking fontconfig for a best
 * match. The listing functions walk the font set from listAll, while regularFace and
 * monospacedSystemFace build a request pattern and pass it to bestMatch. Either way faceOf turns
 * the resulting pattern into a plain FontFace that owns its strings. Each function that calls
 * fontconfig's lists or matches runs initialise first. The macOS table at the end needs no
 * installed font and only compares names.
 */
#include "app/platform/FontCatalog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

namespace corvane {

namespace {

// These deleters let unique_ptr release fontconfig objects on every return path; unique_ptr skips
// them for null.
struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;
using FontSet = std::unique_ptr<FcFontSet, FontSetFree>;
using ObjectSet = std::unique_ptr<FcObjectSet, ObjectSetFree>;

// Passing a null configuration to fontconfig later means its current one, which FcInit loads.
// call_once lets several threads arrive here together.
void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] { FcInit(); });
}

// Copies the n-th value of a field, since the pattern owns the original. An empty result means
// there is no such value, which is how the loops over names know where to stop.
std::string stringOf(FcPattern* pattern, const char* object, int n = 0)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || value == nullptr)
        return {};
    return reinterpret_cast<const char*>(value);
}

// The view is copied first because fontconfig compares null-terminated strings.
bool sameName(const std::string& a, std::string_view b)
{
    const std::string other(b);
    return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()),
                              reinterpret_cast<const FcChar8*>(other.c_str()))
           == 0;
}

// Takes the first value of each field. A missing text becomes "", and a missing number keeps the
// default from FontFace.
FontFace faceOf(FcPattern* pattern)
{
    FontFace face;
    face.family = stringOf(pattern, FC_FAMILY);
    face.style = stringOf(pattern, FC_STYLE);
    face.fullName = stringOf(pattern, FC_FULLNAME);
    face.postscriptName = stringOf(pattern, FC_POSTSCRIPT_NAME);
    face.file = stringOf(pattern, FC_FILE);
    FcPatternGetInteger(pattern, FC_INDEX, 0, &face.index);
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &face.weight);
    FcBool color = FcFalse;
    // An FcBool can also hold FcDontCare, so the value is compared with FcTrue and not just tested
    // for non-zero.
    face.color = FcPatternGetBool(pattern, FC_COLOR, 0, &color) == FcResultMatch && color == FcTrue;
    return face;
}

// An empty pattern matches every font. The object set limits which fields the results carry, so a
// field newly read by faceOf must be added here as well, or it will be missing from listed faces.
FontSet listAll()
{
    Pattern pattern(FcPatternCreate());
    ObjectSet objects(FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX,
                                       FC_WEIGHT, FC_COLOR, nullptr));
    if (!pattern || !objects)
        return nullptr;
    return FontSet(FcFontList(nullptr, pattern.get(), objects.get()));
}

// The best match for `request` after fontconfig's substitutions; null when there is none.
Pattern bestMatch(FcPattern* request)
{
    FcConfigSubstitute(nullptr, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(nullptr, request, &result));
}

} // namespace

std::vector<std::string> FontCatalog::familyNames()
{
    initialise();
    std::vector<std::string> names;
    std::set<std::string> seen;
    const FontSet fonts = listAll();
    if (!fonts)
        return names;
    for (int i = 0; i < fonts->nfont; ++i) {
        // One face can carry several family names, for example in different languages, so all of
        // them are read.
        for (int n = 0;; ++n) {
            auto family = stringOf(fonts->fonts[i], FC_FAMILY, n);
            if (family.empty())
                break;
            // The set spots duplicates while the vector keeps the order; the name is copied into
            // the set before it is moved out.
            if (seen.insert(family).second)
                names.push_back(std::move(family));
        }
    }
    return names;
}

std::vector<std::string> FontCatalog::colorFamilyNames()
{
    initialise();
    std::vector<std::string> names;
    const FontSet fonts = listAll();
    if (!fonts)
        return names;
    std::set<std::string> text;
    for (int i = 0; i < fonts->nfont; ++i) {
        const bool color = faceOf(fonts->fonts[i]).color;
        for (int n = 0;; ++n) {
            auto family = stringOf(fonts->fonts[i], FC_FAMILY, n);
            if (family.empty())
                break;
            if (!color)
                text.insert(family);
            else if (std::find(names.begin(), names.end(), family) == names.end())
                names.push_back(std::move(family));
        }
    }
    // Filtering waits until all faces are seen, because a family's text face may be listed after
    // its colour face. A family with one of each lands in both collections and is dropped here.
    std::erase_if(names, [&](const std::string& family) { return text.count(family) > 0; });
    return names;
}

std::optional<FontFace> FontCatalog::faceNamed(std::string_view name)
{
    initialise();
    if (name.empty())
        return std::nullopt;
    const FontSet fonts = listAll();
    if (!fonts)
        return std::nullopt;
    // The first matching face wins, and both kinds of name are tried on a face before the next
    // one. "DejaVu Sans Mono Bold" matches as a full name, "dejavusansmono-bold" as a PostScript
    // name.
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        for (int n = 0;; ++n) {
            const auto full = stringOf(font, FC_FULLNAME, n);
            if (full.empty())
                break;
            if (sameName(full, name))
                return faceOf(font);
        }
        const auto postscript = stringOf(font, FC_POSTSCRIPT_NAME);
        if (!postscript.empty() && sameName(postscript, name))
            return faceOf(font);
    }
    return std::nullopt;
}

std::optional<FontFace> FontCatalog::regularFace(std::string_view family)
{
    initialise();
    if (family.empty())
        return std::nullopt;
    const std::string name(family);
    Pattern request(FcPatternCreate());
    if (!request)
        return std::nullopt;
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(request.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(request.get(), FC_SLANT, FC_SLANT_ROMAN);
    // Weight and slant steer the match, but only the family is verified below. If "Menlo" is asked
    // for and fontconfig offers "DejaVu Sans Mono", no candidate name agrees and the result is
    // none.
    const Pattern match = bestMatch(request.get());
    if (!match)
        return std::nullopt;
    // fontconfig always answers with something; only a face of the asked family counts.
    for (int n = 0;; ++n) {
        const auto candidate = stringOf(match.get(), FC_FAMILY, n);
        if (candidate.empty())
            return std::nullopt;
        if (sameName(candidate, family))
            return faceOf(match.get());
    }
}

FontFace FontCatalog::monospacedSystemFace()
{
    initialise();
    Pattern request(FcPatternCreate());
    if (request) {
        FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
        FcPatternAddInteger(request.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
        FcPatternAddInteger(request.get(), FC_SLANT, FC_SLANT_ROMAN);
        if (const Pattern match = bestMatch(request.get()))
            return faceOf(match.get());
    }
    // Reached when no pattern could be made or nothing matched. The face then has a name and
    // weight but no file, so callers must be ready for an empty path.
    FontFace face;
    face.family = "monospace";
    face.weight = FC_WEIGHT_REGULAR;
    return face;
}

std::vector<std::string> FontCatalog::linuxEquivalents(std::string_view macFamily)
{
    // The faces Debian's font packages bring for the families macOS ships.
    static const std::vector<std::pair<std::vector<std::string_view>, std::vector<std::string>>> table = {
        {{"SF Mono", "Menlo", "Monaco"}, {std::string(systemMonospace)}},
        {{"PingFang SC", "Heiti SC", "STHeiti", "Hiragino Sans GB"},
         {"Noto Sans CJK SC", "Noto Sans Mono CJK SC", "WenQuanYi Zen Hei", "Droid Sans Fallback"}},
        {{"PingFang TC", "Heiti TC"}, {"Noto Sans CJK TC", "Noto Sans Mono CJK TC", "WenQuanYi Zen Hei"}},
        {{"PingFang HK"}, {"Noto Sans CJK HK", "Noto Sans Mono CJK HK", "WenQuanYi Zen Hei"}},
        {{"Hiragino Sans", "Hiragino Kaku Gothic ProN"}, {"Noto Sans CJK JP", "Noto Sans Mono CJK JP"}},
        {{"Apple SD Gothic Neo"}, {"Noto Sans CJK KR", "Noto Sans Mono CJK KR"}},
        {{"Apple Color Emoji"}, {"Noto Color Emoji"}},
    };
    // The first row holding the name wins, ignoring letter case: "menlo" gives the single entry
    // "monospace".
    for (const auto& [names, equivalents] : table)
        for (const std::string_view name : names)
            if (sameName(std::string(name), macFamily))
                return equivalents;
    return {};
}

} // namespace corvane

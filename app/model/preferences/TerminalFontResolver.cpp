/*
 * Turns font names from the settings into installed faces and keeps the list of fallback families
 * tidy. A name is tried as an exact face, then as a family, then through its Linux equivalents.
 * The primary font ends at the system's monospaced face when that gives nothing usable, while a
 * fallback without an installed face is left out. Fallback lists are normalized both when loaded
 * and when resolved, so resolve() can be given a raw list.
 */
#include "app/model/preferences/TerminalFontResolver.h"

#include "app/model/LocalizedCompare.h"
#include "app/platform/UserDefaults.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <optional>
#include <set>

namespace corvane::TerminalFontResolver {

namespace {

std::optional<FontFace> lookUp(std::string_view name)
{
    if (auto face = FontCatalog::faceNamed(name))
        return face;
    return FontCatalog::regularFace(name);
}

} // namespace

std::optional<FontFace> installedFace(std::string_view name)
{
    if (auto face = lookUp(name))
        return face;
    // fontconfig would answer a macOS name with whatever it likes best; the equivalent is
    // chosen here instead.
    for (const auto& equivalent : FontCatalog::linuxEquivalents(name)) {
        // This entry stands for the system's monospaced face and is not looked up by name. It ends
        // the search, so equivalents listed after it are not tried.
        if (equivalent == FontCatalog::systemMonospace)
            return FontCatalog::monospacedSystemFace();
        if (auto face = FontCatalog::regularFace(equivalent))
            return face;
    }
    return std::nullopt;
}

std::vector<std::string> normalizeFallbackFontFamilies(const std::vector<std::string>& families)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& entry : families) {
        // Tested against what was kept, so blanks and repeats do not use up the eight places.
        if (out.size() >= maximumFallbackFontFamilies)
            break;
        const std::string trimmed(text::trimmed(text::repairedUtf8(entry)));
        if (trimmed.empty())
            continue;
        // Lower case serves the comparison alone: "Menlo" followed by " menlo " keeps "Menlo" as
        // it was written.
        if (!seen.insert(text::lowercased(trimmed)).second)
            continue;
        out.push_back(trimmed);
    }
    return out;
}

std::vector<std::string> loadFallbackFontFamilies(const UserDefaults& defaults)
{
    // A list that is present wins even when it is empty, so having no fallbacks is a lasting
    // choice; the default applies when neither key gives a value.
    if (const auto list = defaults.stringArray(fallbackFontFamiliesKey))
        return normalizeFallbackFontFamilies(*list);
    if (const auto single = defaults.stringValue(legacyFallbackFontFamilyKey))
        return normalizeFallbackFontFamilies({*single});
    return {std::string(defaultFallbackFontFamily)};
}

std::vector<std::string> availableFontFamilies()
{
    auto families = FontCatalog::familyNames();
    std::stable_sort(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
        return localizedCaseInsensitiveCompare(a, b) < 0;
    });
    return families;
}

bool isNamed(const FontFace& face, std::string_view name)
{
    const std::string wanted = text::lowercased(text::trimmed(name));
    for (const std::string* candidate : {&face.family, &face.fullName, &face.postscriptName})
        if (!candidate->empty() && text::lowercased(*candidate) == wanted)
            return true;
    return false;
}

std::vector<std::string> colorOnlyFontFamilies() { return FontCatalog::colorFamilyNames(); }

TerminalFont resolve(std::string_view family, const std::vector<std::string>& fallbacks, double size)
{
    TerminalFont font;
    font.size = size;
    auto primary = installedFace(family);
    // An emoji face has no letters: text in it would fall back character by character.
    if (!primary || primary->color)
        primary = FontCatalog::monospacedSystemFace();
    font.primary = std::move(*primary);
    // Colour faces are accepted here, unlike for the primary, so emoji can be drawn from the
    // cascade.
    for (const auto& name : normalizeFallbackFontFamilies(fallbacks))
        if (auto face = installedFace(name))
            font.cascade.push_back(std::move(*face));
    return font;
}

} // namespace corvane::TerminalFontResolver

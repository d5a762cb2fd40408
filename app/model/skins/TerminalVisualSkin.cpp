/*
 * Resolves a skin choice to its colours by way of spec(), on which the colour getters here all
 * build. Built-in cases go to the catalogue; `custom` goes to the active skin in the store, or to
 * midnight when none is set. A getter keeps no result, so one called after the store changes gives
 * the new colours.
 */
#include "app/model/skins/TerminalVisualSkin.h"

#include "app/model/L10n.h"
#include "app/model/skins/CustomTerminalSkin.h"
#include "app/model/skins/TerminalSkinCatalog.h"

namespace corvane {

std::optional<TerminalVisualSkin> TerminalVisualSkin::fromRawValue(std::string_view text)
{
    if (const auto value = fromString<Case>(text))
        return TerminalVisualSkin(*value);
    return std::nullopt;
}

const std::vector<TerminalVisualSkin>& TerminalVisualSkin::allCases()
{
    static const std::vector<TerminalVisualSkin> skins = [] {
        std::vector<TerminalVisualSkin> out;
        // Needs the enumerators to be contiguous with `custom` last; the user's own skin is left
        // out of the list.
        for (int i = seaSalt; i < custom; ++i)
            out.emplace_back(static_cast<Case>(i));
        return out;
    }();
    return skins;
}

std::string_view TerminalVisualSkin::rawValue() const { return toString(value_); }

TerminalSkinSpec TerminalVisualSkin::spec() const
{
    if (value_ != custom)
        return TerminalSkinCatalog::builtInSpec(value_);
    if (const auto& active = CustomTerminalSkinStore::active())
        return active->spec();
    return TerminalSkinCatalog::builtInSpec(midnight);
}

std::string TerminalVisualSkin::displayName() const
{
    // With no active skin, `custom` falls through to the localised text below.
    if (value_ == custom)
        if (const auto& active = CustomTerminalSkinStore::active())
            return active->name;
    return L10n::string("skin." + std::string(rawValue()) + ".name");
}

std::string TerminalVisualSkin::summary() const
{
    if (value_ == custom)
        return L10n::string("settings.skin.custom.summary");
    return L10n::string("skin." + std::string(rawValue()) + ".summary");
}

ViewColor TerminalVisualSkin::selectionFill() const
{
    // One call serves both fields, since each spec() builds or copies a whole specification.
    const auto s = spec();
    return s.accent.at(s.selectionOpacity);
}

ViewColor TerminalVisualSkin::tabSelectionBorder() const
{
    const auto s = spec();
    return s.accent.at(s.tabSelectionBorderOpacity);
}

ViewColor TerminalVisualSkin::terminalForegroundColor() const { return colorFromHex(spec().foregroundHex); }

ViewColor TerminalVisualSkin::terminalBackgroundColor() const { return colorFromHex(spec().backgroundHex); }

ViewColor TerminalVisualSkin::terminalCaretColor() const { return colorFromHex(spec().caretHex); }

ViewColor TerminalVisualSkin::terminalSelectionColor(double alpha) const
{
    const auto s = spec();
    auto color = blend(colorFromHex(s.backgroundHex), colorFromHex(s.caretHex), 0.22);
    // Set after the blend so that the caller's alpha replaces whatever the blend produced.
    color.alpha = alpha;
    return color;
}

std::vector<ViewColor> TerminalVisualSkin::ansiColors() const
{
    std::vector<ViewColor> out;
    // The range binds to a member of the temporary specification, which keeps it alive for the
    // whole loop.
    for (const auto hex : spec().ansi)
        out.push_back(colorFromHex(hex));
    return out;
}

std::vector<vorlith::Color> TerminalVisualSkin::terminalPalette() const
{
    std::vector<vorlith::Color> out;
    for (const auto hex : spec().ansi)
        out.push_back(engineColor(hex));
    return out;
}

} // namespace corvane

/*
 * Builds a complete specification from a few terminal colours: neutral surfaces come from
 * background and foreground, accents come from the palette, and the dark flag chooses the
 * opacities for selections and tab borders.
 */
#include "app/model/skins/TerminalSkinSpec.h"

#include <cassert>

namespace corvane {

TerminalSkinSpec TerminalSkinSpec::derived(std::string symbolName, bool isDark, HexColor foreground,
                                           HexColor background, HexColor caret, std::vector<HexColor> palette)
{
    assert(palette.size() >= 6);
    const ViewColor fg = colorFromHex(foreground);
    const ViewColor bg = colorFromHex(background);
    const auto mix = [&](double fraction) { return blend(bg, fg, fraction); };

    TerminalSkinSpec spec;
    spec.symbolName = std::move(symbolName);
    spec.isDark = isDark;
    // With assertions compiled out, a palette too short for an entry gives the foreground instead.
    spec.accent = colorFromHex(palette.size() > 4 ? palette[4] : foreground);
    spec.secondaryAccent = colorFromHex(palette.size() > 5 ? palette[5] : foreground);
    spec.windowStops = {bg, mix(0.045), bg};
    spec.sidebarStops = {mix(0.045).at(0.96), mix(0.08).at(0.92)};
    spec.panelFill = mix(0.045);
    spec.controlFill = mix(0.08);
    spec.selectionOpacity = isDark ? 0.24 : 0.16;
    // Reads the accent and selectionOpacity set above, so it must come after both.
    spec.tabSelectionFill = spec.accent.at(spec.selectionOpacity);
    spec.tabSelectionBorderOpacity = isDark ? 0.42 : 0.32;
    spec.hoverFill = spec.secondaryAccent.at(0.10);
    spec.hairline = fg.at(0.18);
    spec.foregroundHex = foreground;
    spec.backgroundHex = background;
    spec.caretHex = caret;
    spec.ansi = std::move(palette);
    return spec;
}

} // namespace corvane

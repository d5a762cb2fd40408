/*
 * Gathers the appearance and behaviour preferences into one comparable value, and derives the
 * cursor style and side margins from plain values. The functions keep no state, so equal inputs
 * give equal results.
 */
#include "app/features/host/TerminalPreferenceSignature.h"

#include "app/model/preferences/TerminalPreferences.h"

#include <algorithm>
#include <cmath>

namespace corvane {

TerminalPreferenceSignature TerminalPreferenceSignature::from(const TerminalPreferences& p)
{
    // Equality is defaulted over the members, so a preference missing from the struct or from this
    // list can change without the comparison noticing. Designated initializers must keep the
    // declaration order.
    return {
        .skin = p.skin(),
        .customSkin = p.activeCustomSkin(),
        .fontFamily = p.fontFamily(),
        .fallbackFontFamilies = p.fallbackFontFamilies(),
        .fontSize = p.shownFontSize(),
        .lineHeight = p.lineHeight(),
        .glassEnabled = p.glassEnabled(),
        .glassMaterial = p.glassMaterial(),
        .glassOpacity = p.glassOpacity(),
        .windowOpacity = p.windowOpacity(),
        .terminalOpacity = p.terminalOpacity(),
        .tintOpacity = p.tintOpacity(),
        .optionAsMeta = p.optionAsMeta(),
        .mouseReporting = p.mouseReporting(),
        .scrollbackLines = p.scrollbackLines(),
        .imageCacheMegabytes = p.imageCacheMegabytes(),
        .cursorShape = p.cursorShape(),
        .cursorBlink = p.cursorBlink(),
    };
}

vorlith::CursorStyle terminalCursorStyle(TerminalCursorShape shape, bool blink)
{
    using vorlith::CursorStyle;
    switch (shape) {
    case TerminalCursorShape::bar: return blink ? CursorStyle::blinkBar : CursorStyle::steadyBar;
    case TerminalCursorShape::underline: return blink ? CursorStyle::blinkUnderline : CursorStyle::steadyUnderline;
    case TerminalCursorShape::block: break;
    }
    // Block leaves the switch by break and ends here, as would a value outside the enumerators.
    return blink ? CursorStyle::blinkBlock : CursorStyle::steadyBlock;
}

double terminalMarginWidth(double fontPointSize, double containerWidth)
{
    const double margin = std::max(4.0, std::ceil(fontPointSize * 0.36));
    // At 13 points, 4.68 rounds up to 5; at 10, 3.6 gives 4. A container 6 wide cuts either to 3,
    // and a negative width gives 0.
    return std::max(0.0, std::min(margin, containerWidth / 2));
}

} // namespace corvane

#pragma once

#include "Vorlith/terminal/CursorStyle.h"
#include "app/model/preferences/AppearanceTypes.h"
#include "app/model/skins/CustomTerminalSkin.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class TerminalPreferences;

// The preference values a tab applies to its terminal view, compared as a whole so that
// frequent host-view updates redo colours, fonts and options only when one of them changed.
struct TerminalPreferenceSignature {
    TerminalVisualSkin skin;
    std::optional<CustomTerminalSkin> customSkin;
    std::string fontFamily;
    std::vector<std::string> fallbackFontFamilies;
    double fontSize = 0;
    double lineHeight = 0;
    bool glassEnabled = false;
    GlassMaterial glassMaterial = GlassMaterial::underWindow;
    double glassOpacity = 0;
    double windowOpacity = 0;
    double terminalOpacity = 0;
    double tintOpacity = 0;
    bool optionAsMeta = false;
    bool mouseReporting = false;
    std::int64_t scrollbackLines = 0;
    std::int64_t imageCacheMegabytes = 0;
    TerminalCursorShape cursorShape = TerminalCursorShape::block;
    bool cursorBlink = false;

    [[nodiscard]] static TerminalPreferenceSignature from(const TerminalPreferences& preferences);
    bool operator==(const TerminalPreferenceSignature&) const = default;
};

// The terminal's cursor style for a shape and blinking.
[[nodiscard]] vorlith::CursorStyle terminalCursorStyle(TerminalCursorShape shape, bool blink);

// The strips left and right of the terminal: the font size × 0.36 rounded up, at least 4
// points, at most half the container's width.
[[nodiscard]] double terminalMarginWidth(double fontPointSize, double containerWidth);

} // namespace corvane

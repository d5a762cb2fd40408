#pragma once

#include "app/model/skins/ViewColor.h"

#include <string>
#include <vector>

namespace corvane {

// Every colour of one skin: interface colours for the views, terminal colours and palette.
struct TerminalSkinSpec {
    std::string symbolName;
    bool isDark = false;
    ViewColor accent;
    ViewColor secondaryAccent;
    std::vector<ViewColor> windowStops;  // 3: top-leading to bottom-trailing
    std::vector<ViewColor> sidebarStops; // 2: top to bottom
    ViewColor panelFill;
    ViewColor controlFill;
    double selectionOpacity = 0;
    ViewColor tabSelectionFill;
    double tabSelectionBorderOpacity = 0;
    ViewColor hoverFill;
    ViewColor hairline;
    HexColor foregroundHex = 0;
    HexColor backgroundHex = 0;
    HexColor caretHex = 0;
    std::vector<HexColor> ansi; // 16: normal black...white, then the bright forms

    // A full specification from six inputs; the palette holds at least 6 entries
    // (entries 4 and 5 become the accents).
    [[nodiscard]] static TerminalSkinSpec derived(std::string symbolName, bool isDark, HexColor foreground,
                                                  HexColor background, HexColor caret, std::vector<HexColor> palette);

    bool operator==(const TerminalSkinSpec&) const = default;
};

} // namespace corvane

#pragma once

#include "app/model/skins/TerminalVisualSkin.h"
#include "common/Uuid.h"
#include "runtime-core/codec/JsonCodec.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The user's own variant of a built-in skin: terminal colours and palette of its own, every
// interface colour from the skin it was copied from.
struct CustomTerminalSkin {
    Uuid id;
    std::string sourceSkinID; // raw text of the built-in source skin
    std::string name;
    HexColor foregroundHex = 0;
    HexColor backgroundHex = 0;
    HexColor caretHex = 0;
    std::vector<HexColor> ansi; // own palette entries from entry 0; normally 16

    // A fresh id, the skin's raw text as source, and the skin's terminal colours and palette.
    [[nodiscard]] static CustomTerminalSkin copying(TerminalVisualSkin skin, std::string name);

    // The built-in skin named by sourceSkinID; midnight when it names none. `custom` is no
    // source: a custom skin cannot take its colours from the active custom skin.
    [[nodiscard]] TerminalVisualSkin sourceSkin() const;
    // As long as the source's palette: own entries first, the rest from the source.
    [[nodiscard]] std::vector<HexColor> resolvedANSI() const;
    // Luminance of the background below 150.
    [[nodiscard]] bool isDark() const;
    [[nodiscard]] ViewColor foregroundColor() const { return colorFromHex(foregroundHex); }
    [[nodiscard]] ViewColor backgroundColor() const { return colorFromHex(backgroundHex); }
    [[nodiscard]] ViewColor caretColor() const { return colorFromHex(caretHex); }
    // The source's specification with the symbol "paintpalette", the dark flag, the caret as
    // accent, and the terminal colours and palette replaced.
    [[nodiscard]] TerminalSkinSpec spec() const;

    bool operator==(const CustomTerminalSkin&) const = default;

    // Every key written and every key required; "id" is upper-case UUID text, colours are
    // decimal integers.
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static CustomTerminalSkin fromJson(const Json& json, const JsonCoding& coding = {});
};

// The process-wide copy of the active custom skin, set by the preferences and read by the
// `custom` skin. Main thread only.
class CustomTerminalSkinStore {
public:
    [[nodiscard]] static const std::optional<CustomTerminalSkin>& active();
    static void setActive(std::optional<CustomTerminalSkin> skin);
};

} // namespace corvane

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One installed face as fontconfig describes it.
struct FontFace {
    std::string family;         // the face's first family name
    std::string style;          // "Regular", "Bold", ...
    std::string fullName;       // "DejaVu Sans Mono Bold"
    std::string postscriptName; // "DejaVuSansMono-Bold"
    std::string file;           // path of the font file ("" when fontconfig knows none)
    int index = 0;              // face index within the file
    int weight = 0;             // fontconfig weight (80 is regular)
    bool color = false;         // draws colour glyphs only (an emoji face): no text face

    bool operator==(const FontFace&) const = default;
};

// Font lookup through fontconfig: the one place that asks the system which fonts exist.
// Nothing is cached; every call asks fontconfig's current configuration.
class FontCatalog {
public:
    // Every family name of every installed face (each once, in fontconfig's order).
    [[nodiscard]] static std::vector<std::string> familyNames();
    // The families all of whose faces are colour faces (emoji fonts), each once.
    [[nodiscard]] static std::vector<std::string> colorFamilyNames();
    // The face whose full name or PostScript name is `name` (letter case ignored).
    [[nodiscard]] static std::optional<FontFace> faceNamed(std::string_view name);
    // The regular upright face of an installed family; none when the family is not installed
    // (fontconfig's substitutes do not count).
    [[nodiscard]] static std::optional<FontFace> regularFace(std::string_view family);
    // The system's monospaced font at regular weight ("monospace" in fontconfig).
    [[nodiscard]] static FontFace monospacedSystemFace();
    // What stands in here for a macOS family that Linux does not have, in the order to try:
    // family names, or `systemMonospace` for the system's monospaced font. Empty for any other
    // name.
    [[nodiscard]] static std::vector<std::string> linuxEquivalents(std::string_view macFamily);
    static constexpr std::string_view systemMonospace = "monospace";
};

} // namespace corvane

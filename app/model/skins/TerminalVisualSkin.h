/*
 * Identifies a skin by one enum value and resolves everything else from it on demand. A raw text
 * enters through fromRawValue(), which yields a Case; spec() turns that Case into a
 * TerminalSkinSpec, and the colour accessors read their part of it. For `custom` the result also
 * depends on the skin active in CustomTerminalSkinStore at the time of the call, so the same value
 * can give other colours later. The EnumTable specialisation at the end ties each Case to its raw
 * text and has to stay in step with the enum.
 */
#pragma once

#include "app/model/skins/TerminalSkinSpec.h"
#include "runtime-core/codec/EnumTable.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The colour scheme of the whole application: 40 built-in skins and `custom`, which stands
// for the active custom skin (CustomTerminalSkinStore::active()). A value type; every colour
// accessor reads a fresh specification.
class TerminalVisualSkin {
public:
    // clang-format off
    enum Case {
        // The tests walk the skins in this order: eight light ones, then eight dark ones from
        // midnight to garnet, then from catppuccinLatte on those whose accents come from their own
        // palette.
        seaSalt, mist, ink, sakura, linen, sky, matcha, sand,
        midnight, aurora, ember, dusk, polar, carbon, abyss, garnet,
        catppuccinLatte, catppuccinFrappe, catppuccinMacchiato, catppuccinMocha,
        tokyoDay, tokyoNight, tokyoStorm, tokyoMoon,
        rosePine, roseMoon, roseDawn,
        gruvboxDark, gruvboxLight, everforestDark, everforestLight,
        kanagawaWave, kanagawaDragon, ayuDark, ayuLight, ayuMirage,
        monokai, solarizedDark, tomorrow, tomorrowNight,
        custom,
    };
    // clang-format on

    constexpr TerminalVisualSkin(Case value = midnight) : value_(value) {}

    // Any of the 41 raw texts, `custom` included; exact and case-sensitive.
    [[nodiscard]] static std::optional<TerminalVisualSkin> fromRawValue(std::string_view text);
    // The 40 built-in skins in table order, without `custom`.
    [[nodiscard]] static const std::vector<TerminalVisualSkin>& allCases();

    // The constructor converts implicitly, so a bare enumerator can stand wherever a skin is
    // expected.
    [[nodiscard]] constexpr Case value() const { return value_; }
    [[nodiscard]] std::string_view rawValue() const;
    // The same text identifies the source of a custom skin, so changing a raw text breaks stored
    // references to it.
    [[nodiscard]] std::string_view id() const { return rawValue(); }

    // Returned by value, vectors included: take one copy when several fields are needed, which
    // also keeps them consistent if the active custom skin changes. With no active custom skin,
    // `custom` gives midnight's specification.
    [[nodiscard]] TerminalSkinSpec spec() const;
    // For an active custom skin this is its stored name, spaces included.
    [[nodiscard]] std::string displayName() const;
    [[nodiscard]] std::string summary() const;
    [[nodiscard]] std::string symbolName() const { return spec().symbolName; }
    // The dark (true) or light colour scheme.
    [[nodiscard]] bool isDarkColorScheme() const { return spec().isDark; }

    [[nodiscard]] ViewColor accent() const { return spec().accent; }
    [[nodiscard]] ViewColor secondaryAccent() const { return spec().secondaryAccent; }
    [[nodiscard]] ViewColor panelFill() const { return spec().panelFill; }
    [[nodiscard]] ViewColor controlFill() const { return spec().controlFill; }
    [[nodiscard]] ViewColor tabSelectionFill() const { return spec().tabSelectionFill; }
    [[nodiscard]] ViewColor hoverFill() const { return spec().hoverFill; }
    [[nodiscard]] ViewColor hairline() const { return spec().hairline; }
    // The accent at the specification's selectionOpacity; midnight's 0.42, 0.52, 0.96 comes back
    // with alpha 0.24.
    [[nodiscard]] ViewColor selectionFill() const;
    // The accent at tabSelectionBorderOpacity, which is 0.36 for midnight.
    [[nodiscard]] ViewColor tabSelectionBorder() const;
    // Gradient stops: the window's from the top-leading to the bottom-trailing corner, the
    // sidebar's from top to bottom.
    [[nodiscard]] std::vector<ViewColor> windowGradient() const { return spec().windowStops; }
    [[nodiscard]] std::vector<ViewColor> sidebarGradient() const { return spec().sidebarStops; }

    [[nodiscard]] ViewColor terminalForegroundColor() const;
    [[nodiscard]] ViewColor terminalBackgroundColor() const;
    [[nodiscard]] ViewColor terminalCaretColor() const;
    // The background blended 22 % toward the caret colour, at `alpha`.
    [[nodiscard]] ViewColor terminalSelectionColor(double alpha) const;
    [[nodiscard]] std::vector<HexColor> ansi() const { return spec().ansi; }
    [[nodiscard]] std::vector<ViewColor> ansiColors() const;
    // The palette in the engine's 16-bit channels, in the order of ansi().
    [[nodiscard]] std::vector<vorlith::Color> terminalPalette() const;

    // Compares the Case alone: two `custom` values are equal whichever custom skin is active.
    constexpr bool operator==(const TerminalVisualSkin&) const = default;

private:
    Case value_;
};

// Must be declared before anything uses the table for this enum, as C++ requires of an explicit
// specialisation.
template <>
struct EnumTable<TerminalVisualSkin::Case> {
    using S = TerminalVisualSkin;
    // The size is fixed: a 42nd entry fails to compile, while a missing one leaves a
    // value-initialised pair at the end. Change it together with the enum.
    static constexpr std::array<std::pair<S::Case, std::string_view>, 41> entries{{
        {S::seaSalt, "seaSalt"},
        {S::mist, "mist"},
        {S::ink, "ink"},
        {S::sakura, "sakura"},
        {S::linen, "linen"},
        {S::sky, "sky"},
        {S::matcha, "matcha"},
        {S::sand, "sand"},
        {S::midnight, "midnight"},
        {S::aurora, "aurora"},
        {S::ember, "ember"},
        {S::dusk, "dusk"},
        {S::polar, "polar"},
        {S::carbon, "carbon"},
        {S::abyss, "abyss"},
        {S::garnet, "garnet"},
        {S::catppuccinLatte, "catppuccinLatte"},
        {S::catppuccinFrappe, "catppuccinFrappe"},
        {S::catppuccinMacchiato, "catppuccinMacchiato"},
        {S::catppuccinMocha, "catppuccinMocha"},
        {S::tokyoDay, "tokyoDay"},
        {S::tokyoNight, "tokyoNight"},
        {S::tokyoStorm, "tokyoStorm"},
        {S::tokyoMoon, "tokyoMoon"},
        {S::rosePine, "rosePine"},
        {S::roseMoon, "roseMoon"},
        {S::roseDawn, "roseDawn"},
        {S::gruvboxDark, "gruvboxDark"},
        {S::gruvboxLight, "gruvboxLight"},
        {S::everforestDark, "everforestDark"},
        {S::everforestLight, "everforestLight"},
        {S::kanagawaWave, "kanagawaWave"},
        {S::kanagawaDragon, "kanagawaDragon"},
        {S::ayuDark, "ayuDark"},
        {S::ayuLight, "ayuLight"},
        {S::ayuMirage, "ayuMirage"},
        {S::monokai, "monokai"},
        {S::solarizedDark, "solarizedDark"},
        {S::tomorrow, "tomorrow"},
        {S::tomorrowNight, "tomorrowNight"},
        {S::custom, "custom"},
    }};
};

} // namespace corvane

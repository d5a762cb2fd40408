/*
 * Holds the colours of the built-in skins as two constant tables and turns a case number into a
 * TerminalSkinSpec. Numbers 0 to 15 index the table whose rows spell out every field, and 16 to 39
 * index the table whose rows give six inputs for TerminalSkinSpec::derived(). The enumerator's
 * value is the only link between a case and its row, so the enumerators and both tables must keep
 * the same order. Derived results are cached under a once flag each, and callers receive their own
 * copies.
 */
#include "app/model/skins/TerminalSkinCatalog.h"

#include <array>
#include <cassert>
#include <mutex>
#include <optional>

namespace corvane::TerminalSkinCatalog {

namespace {

using S = TerminalVisualSkin;
using Palette = std::array<HexColor, 16>;

// Channels are fractions from 0 to 1, unlike the packed hex terminal colours. The type carries no
// opacity, so a constant such as midnightAccent can be solid in one field and at 0.30 in another.
struct Rgb {
    double r, g, b;
    [[nodiscard]] ViewColor at(double opacity = 1) const { return {r, g, b, opacity}; }
};
// Pairs a colour with the opacity of one particular field. In seaSalt `{white, 0.58}` becomes the
// ViewColor 1, 1, 1 at 0.58, so what lies behind the panel shows through.
struct Tint {
    Rgb rgb;
    double opacity = 1;
    [[nodiscard]] ViewColor color() const { return rgb.at(opacity); }
};

constexpr Rgb white{1, 1, 1};
// Serves the hover fill of ink, linen and matcha at 0.06 or 0.07, which slightly darkens what is
// underneath instead of adding a hue.
constexpr Rgb black{0, 0, 0};

// A skin whose every field is a literal.
struct Written {
    // Rows are filled by position, so the member order here is the order of values in each row.
    // Exchanging two members of the same type, such as `accent` and `secondary`, still compiles
    // and silently swaps the colours. The pointer refers to a string literal, which lives as long
    // as the program.
    const char* symbol;
    // Taken as written, not worked out from the background as CustomTerminalSkin::isDark() does,
    // so it has to be kept in step with `background` by hand.
    bool dark;
    Rgb accent, secondary;
    // Rgb rather than Tint: writtenSpec() makes the three window stops solid, while both sidebar
    // stops below carry opacities of their own.
    std::array<Rgb, 3> window;
    std::array<Tint, 2> sidebar;
    Tint panel, control;
    // An opacity, not a colour: TerminalVisualSkin::selectionFill() applies it to the accent.
    // Midnight's 0.24 therefore gives 0.42, 0.52, 0.96 at 0.24.
    double selection;
    // Independent of `selection`: midnight fills a selected tab with its accent at 0.30, against
    // 0.24 in selectionFill(), and the light skins use a separate colour here.
    Tint tabSelection;
    double tabBorder;
    Tint hover, hairline;
    // Packed as 0xRRGGBB. The caret is also mixed into the background by terminalSelectionColor(),
    // so changing it shifts the terminal's selection colour too.
    HexColor foreground, background, caret;
    // A row with fewer than 16 values still compiles and leaves the rest 0, which is black, so
    // count the entries when editing.
    Palette ansi;
};

// A skin built by TerminalSkinSpec::derived from these inputs.
struct Derived {
    // Light rows use "sun.max" and dark rows "moon.stars", so the symbol does not tell these skins
    // apart.
    const char* symbol;
    // Besides being passed on as the dark flag, this picks the stronger opacities in derived():
    // 0.24 and 0.42 when set, 0.16 and 0.32 otherwise.
    bool dark;
    // The window, sidebar, panel and control fills come from background and foreground alone, and
    // the hairline is the foreground at 0.18. The caret feeds none of the derived interface
    // colours; it is only stored.
    HexColor foreground, background, caret;
    // Entries 4 and 5 double as accent and secondary accent. In the first row these are 0x1E66F5
    // and 0xEA76CB, so editing them recolours the interface as well as the terminal palette.
    Palette ansi;
};

// Naming a colour lets one edit reach the fields that use the name. seaSaltSecondary, for example,
// is both the secondary accent and, at 0.10, the hover fill; the opacity stays in the row.
constexpr Rgb seaSaltAccent{0.17, 0.52, 0.64}, seaSaltSecondary{0.86, 0.57, 0.36};
constexpr Rgb mistSecondary{0.55, 0.70, 0.45};
constexpr Rgb sakuraSecondary{0.55, 0.45, 0.75};
constexpr Rgb skySecondary{0.96, 0.65, 0.25};
constexpr Rgb sandSecondary{0.80, 0.29, 0.09};
constexpr Rgb midnightAccent{0.42, 0.52, 0.96}, midnightSecondary{0.50, 0.68, 1.00};
constexpr Rgb auroraAccent{0.20, 0.78, 0.54}, auroraSecondary{0.42, 0.62, 0.95};
constexpr Rgb emberAccent{0.96, 0.49, 0.14}, emberSecondary{0.95, 0.75, 0.35};
// The dusk row repeats the accent's numbers as literals in its hairline, so an edit here does not
// carry over to that field; the polar, carbon and abyss rows do the same.
constexpr Rgb duskAccent{0.74, 0.58, 0.98}, duskSecondary{1.00, 0.47, 0.78};
constexpr Rgb polarAccent{0.53, 0.75, 0.82}, polarSecondary{0.51, 0.63, 0.76};
// Matches carbon's caret 0x61AFEF: 97, 175 and 239 divided by 255 round to 0.38, 0.69 and 0.94.
// The hex value is a separate literal, so the two have to be changed together to stay equal.
// Carbon also uses this name for its hover fill instead of its secondary accent.
constexpr Rgb carbonAccent{0.38, 0.69, 0.94};
constexpr Rgb abyssAccent{0.16, 0.72, 0.75}, abyssSecondary{0.36, 0.56, 0.92};
constexpr Rgb garnetAccent{0.88, 0.28, 0.34};

// Cases 0 to 15, in table order.
const std::array<Written, 16>& writtenSkins()
{
    // clang-format off
    static const std::array<Written, 16> table{{
        // seaSalt
        {"water.waves", false, seaSaltAccent, seaSaltSecondary,
         {{{0.91, 0.97, 0.98}, {0.95, 0.96, 0.90}, {0.86, 0.94, 0.95}}},
         {{{{0.86, 0.95, 0.97}, 0.94}, {{0.98, 0.94, 0.86}, 0.78}}}, {white, 0.58}, {{0.98, 0.99, 0.96}, 0.76},
         0.16, {{0.78, 0.93, 0.91}, 0.74}, 0.28, {seaSaltSecondary, 0.10}, {{0.22, 0.46, 0.52}, 0.17},
         0x183640, 0xE8F4F3, 0x2B85A3,
         {0x183640, 0xC0392B, 0x2E8B57, 0xB58A00, 0x2565AE, 0x9C4DA0, 0x0E7C8C, 0xD2E0DF, 0x4A6670, 0xE0554A,
          0x36A76A, 0xCBA31E, 0x3B82C4, 0xB566B8, 0x1FA0AE, 0xE8F4F3}},
        // mist
        {"leaf", false, {0.23, 0.48, 0.42}, mistSecondary,
         {{{0.92, 0.96, 0.93}, {0.94, 0.97, 0.92}, {0.88, 0.94, 0.90}}},
         {{{{0.88, 0.95, 0.90}, 0.93}, {{0.95, 0.97, 0.91}, 0.82}}}, {white, 0.55}, {{0.98, 0.99, 0.97}, 0.76},
         0.16, {{0.80, 0.92, 0.85}, 0.72}, 0.27, {mistSecondary, 0.10}, {{0.16, 0.36, 0.30}, 0.18},
         0x17382F, 0xEAF5EC, 0x3B7A6B,
         {0x17382F, 0xB23A3A, 0x2F7D4F, 0x9A7B12, 0x2E6A8E, 0x8A4F8C, 0x2A7F7A, 0xD5E4D9, 0x4B6B60, 0xD0524E,
          0x3C9A62, 0xB89422, 0x4487B0, 0xA666A8, 0x3B9E97, 0xEAF5EC}},
        // ink
        {"paintbrush.pointed", false, {0.18, 0.25, 0.31}, {0.66, 0.33, 0.27},
         {{{0.91, 0.89, 0.84}, {0.93, 0.91, 0.86}, {0.87, 0.85, 0.79}}},
         {{{{0.89, 0.87, 0.81}, 0.92}, {{0.93, 0.90, 0.84}, 0.80}}}, {{0.98, 0.97, 0.94}, 0.52},
         {{0.97, 0.96, 0.93}, 0.74}, 0.15, {{0.84, 0.82, 0.76}, 0.70}, 0.26, {black, 0.06},
         {{0.14, 0.20, 0.22}, 0.20}, 0x243238, 0xE7E3D7, 0x2E404F,
         {0x243238, 0xA33B32, 0x4F6F3A, 0x8C6D1F, 0x2E5A7A, 0x74486E, 0x3A6E6B, 0xCFCABC, 0x5B676B, 0xC04A3F,
          0x648A4A, 0xAA8628, 0x3F74A0, 0x915C8A, 0x4B8A86, 0xF3F0E6}},
        // sakura
        {"sparkles", false, {0.83, 0.36, 0.53}, sakuraSecondary,
         {{{0.99, 0.95, 0.96}, {0.98, 0.93, 0.95}, {0.96, 0.91, 0.94}}},
         {{{{0.98, 0.92, 0.95}, 0.94}, {{0.96, 0.93, 0.98}, 0.84}}}, {white, 0.60}, {{1.00, 0.98, 0.99}, 0.78},
         0.17, {{0.98, 0.86, 0.91}, 0.74}, 0.28, {sakuraSecondary, 0.10}, {{0.45, 0.22, 0.32}, 0.17},
         0x4A2C38, 0xFBF0F4, 0xD35C86,
         {0x4A2C38, 0xC23A5B, 0x4E8A5A, 0xA8741A, 0x5A6FB8, 0xB0508A, 0x3F8C8F, 0xE9D8DF, 0x7A5866, 0xDA5577,
          0x62A56E, 0xC28C2A, 0x7286CC, 0xC96AA3, 0x53A5A8, 0xFBF0F4}},
        // linen
        {"book.closed", false, {0.18, 0.39, 0.77}, {0.81, 0.55, 0.25},
         {{{0.98, 0.98, 0.96}, {0.97, 0.96, 0.93}, {0.95, 0.94, 0.91}}},
         {{{{0.96, 0.95, 0.92}, 0.93}, {{0.98, 0.96, 0.92}, 0.80}}}, {white, 0.58}, {{0.99, 0.99, 0.98}, 0.80},
         0.15, {{0.88, 0.91, 0.97}, 0.72}, 0.26, {black, 0.06}, {{0.14, 0.16, 0.18}, 0.16},
         0x24292F, 0xFBFAF6, 0x2F63C4,
         {0x24292F, 0xCF222E, 0x116329, 0x4D2D00, 0x0969DA, 0x8250DF, 0x1B7C83, 0x6E7781, 0x57606A, 0xA40E26,
          0x1A7F37, 0x633C01, 0x218BFF, 0xA475F9, 0x3192AA, 0x8C959F}},
        // sky
        {"sun.max", false, {0.12, 0.48, 0.77}, skySecondary,
         {{{0.92, 0.96, 0.99}, {0.94, 0.97, 1.00}, {0.88, 0.93, 0.98}}},
         {{{{0.88, 0.94, 0.99}, 0.94}, {{0.97, 0.95, 0.90}, 0.82}}}, {white, 0.56}, {{0.98, 0.99, 1.00}, 0.76},
         0.16, {{0.80, 0.90, 0.98}, 0.72}, 0.27, {skySecondary, 0.10}, {{0.10, 0.25, 0.40}, 0.18},
         0x18344A, 0xEAF3FB, 0x1E7BC4,
         {0x18344A, 0xC7403A, 0x2F8A4C, 0xA67A10, 0x1E6FB5, 0x8652B0, 0x1A8A9C, 0xD4E2EE, 0x4C6A82, 0xE0584F,
          0x3FA862, 0xC19322, 0x3A8BD6, 0xA06CCB, 0x2AA5B8, 0xEAF3FB}},
        // matcha
        {"cup.and.saucer", false, {0.36, 0.54, 0.24}, {0.70, 0.55, 0.33},
         {{{0.95, 0.96, 0.91}, {0.93, 0.95, 0.88}, {0.90, 0.93, 0.85}}},
         {{{{0.92, 0.95, 0.87}, 0.93}, {{0.96, 0.94, 0.88}, 0.80}}}, {{0.99, 1.00, 0.97}, 0.52},
         {{0.99, 0.99, 0.96}, 0.74}, 0.16, {{0.86, 0.92, 0.80}, 0.72}, 0.27, {black, 0.07},
         {{0.20, 0.28, 0.14}, 0.18}, 0x2C3A22, 0xF0F4E6, 0x5C8A3C,
         {0x2C3A22, 0xB0452F, 0x4F7F2E, 0x9A7A1C, 0x3D6E8A, 0x8A5A7E, 0x3E7F6A, 0xDCE3CC, 0x5A6A4C, 0xC95A3F,
          0x62983A, 0xB49026, 0x4F88A8, 0xA5709A, 0x4F9A82, 0xF0F4E6}},
        // sand
        {"sun.horizon", false, {0.15, 0.55, 0.82}, sandSecondary,
         {{{0.99, 0.96, 0.89}, {0.98, 0.95, 0.86}, {0.93, 0.91, 0.84}}},
         {{{{0.96, 0.93, 0.84}, 0.92}, {{0.99, 0.95, 0.87}, 0.85}}}, {{1.00, 0.99, 0.95}, 0.48},
         {{1.00, 0.99, 0.96}, 0.72}, 0.17, {{0.93, 0.91, 0.84}, 0.70}, 0.28, {sandSecondary, 0.10},
         {{0.35, 0.43, 0.46}, 0.20}, 0x586E75, 0xFDF6E3, 0xCB4B16,
         {0x073642, 0xDC322F, 0x859900, 0xB58900, 0x268BD2, 0xD33682, 0x2AA198, 0xEEE8D5, 0x002B36, 0xCB4B16,
          0x586E75, 0x657B83, 0x839496, 0x6C71C4, 0x93A1A1, 0xFDF6E3}},
        // midnight
        {"moon.stars", true, midnightAccent, midnightSecondary,
         {{{0.08, 0.10, 0.17}, {0.11, 0.13, 0.23}, {0.17, 0.18, 0.29}}},
         {{{{0.07, 0.09, 0.16}, 0.96}, {{0.14, 0.15, 0.24}, 0.92}}}, {{0.10, 0.12, 0.21}, 0.88},
         {{0.14, 0.16, 0.27}, 0.84}, 0.24, {midnightAccent, 0.30}, 0.36, {midnightSecondary, 0.13},
         {{0.45, 0.55, 0.96}, 0.24}, 0xD9E6FF, 0x121725, 0x7FAAFF,
         {0x1B2233, 0xE06C75, 0x7FD88F, 0xE5C07B, 0x7FAAFF, 0xC599F0, 0x56C7D6, 0xC8D3F0, 0x3B4568, 0xF07C86,
          0x92E5A2, 0xF0CE8E, 0x9CC0FF, 0xD4ADF5, 0x6FD9E6, 0xE6ECFF}},
        // aurora
        {"waveform.path.ecg", true, auroraAccent, auroraSecondary,
         {{{0.03, 0.12, 0.10}, {0.05, 0.16, 0.15}, {0.08, 0.14, 0.20}}},
         {{{{0.03, 0.11, 0.09}, 0.96}, {{0.06, 0.16, 0.17}, 0.92}}}, {{0.05, 0.15, 0.13}, 0.88},
         {{0.08, 0.20, 0.17}, 0.84}, 0.22, {auroraAccent, 0.26}, 0.36, {auroraSecondary, 0.12},
         {{0.30, 0.80, 0.60}, 0.22}, 0xD8F7EA, 0x081F1A, 0x33C789,
         {0x0B2A23, 0xE5656B, 0x33C789, 0xE3C66B, 0x5B9CF0, 0xB68AE8, 0x4FD1C5, 0xC5E8DA, 0x2A4F45, 0xF07C82,
          0x5DDBA2, 0xF0D585, 0x7DB3F5, 0xC9A3F0, 0x72E0D6, 0xE8FFF5}},
        // ember
        {"flame", true, emberAccent, emberSecondary,
         {{{0.13, 0.10, 0.08}, {0.17, 0.12, 0.09}, {0.22, 0.14, 0.10}}},
         {{{{0.12, 0.09, 0.07}, 0.96}, {{0.20, 0.14, 0.10}, 0.92}}}, {{0.16, 0.12, 0.10}, 0.87},
         {{0.22, 0.16, 0.12}, 0.84}, 0.22, {emberAccent, 0.28}, 0.36, {emberSecondary, 0.12},
         {{0.96, 0.60, 0.30}, 0.22}, 0xF4E9DD, 0x211915, 0xF57D24,
         {0x2E231D, 0xE5534B, 0x9CC46A, 0xF2B84B, 0x6E9FD8, 0xD08AB8, 0x6CC2B4, 0xE6D8C8, 0x52443A, 0xF26B5E,
          0xB3D784, 0xF7C96A, 0x8DB6E6, 0xDFA3CB, 0x86D3C6, 0xFFF6EC}},
        // dusk
        {"cloud.moon", true, duskAccent, duskSecondary,
         {{{0.16, 0.16, 0.21}, {0.19, 0.18, 0.25}, {0.23, 0.20, 0.30}}},
         {{{{0.14, 0.15, 0.19}, 0.96}, {{0.22, 0.20, 0.28}, 0.92}}}, {{0.18, 0.18, 0.24}, 0.88},
         {{0.24, 0.24, 0.32}, 0.84}, 0.24, {duskAccent, 0.28}, 0.36, {duskSecondary, 0.12},
         {{0.74, 0.58, 0.98}, 0.24}, 0xF8F8F2, 0x282A36, 0xBD93F9,
         {0x21222C, 0xFF5555, 0x50FA7B, 0xF1FA8C, 0xBD93F9, 0xFF79C6, 0x8BE9FD, 0xF8F8F2, 0x6272A4, 0xFF6E6E,
          0x69FF94, 0xFFFFA5, 0xD6ACFF, 0xFF92DF, 0xA4FFFF, 0xFFFFFF}},
        // polar
        {"snowflake", true, polarAccent, polarSecondary,
         {{{0.18, 0.20, 0.25}, {0.21, 0.24, 0.29}, {0.23, 0.26, 0.32}}},
         {{{{0.17, 0.19, 0.24}, 0.96}, {{0.23, 0.26, 0.32}, 0.92}}}, {{0.20, 0.23, 0.28}, 0.86},
         {{0.26, 0.30, 0.37}, 0.84}, 0.22, {polarAccent, 0.26}, 0.36, {polarSecondary, 0.13},
         {{0.53, 0.75, 0.82}, 0.22}, 0xD8DEE9, 0x2E3440, 0x88C0D0,
         {0x3B4252, 0xBF616A, 0xA3BE8C, 0xEBCB8B, 0x81A1C1, 0xB48EAD, 0x88C0D0, 0xE5E9F0, 0x4C566A, 0xBF616A,
          0xA3BE8C, 0xEBCB8B, 0x81A1C1, 0xB48EAD, 0x8FBCBB, 0xECEFF4}},
        // carbon
        {"cube", true, carbonAccent, {0.78, 0.47, 0.87},
         {{{0.16, 0.17, 0.20}, {0.18, 0.20, 0.24}, {0.21, 0.23, 0.28}}},
         {{{{0.13, 0.15, 0.17}, 0.96}, {{0.20, 0.22, 0.26}, 0.92}}}, {{0.17, 0.19, 0.22}, 0.87},
         {{0.22, 0.24, 0.29}, 0.84}, 0.20, {carbonAccent, 0.24}, 0.36, {carbonAccent, 0.12},
         {{0.38, 0.69, 0.94}, 0.22}, 0xABB2BF, 0x282C34, 0x61AFEF,
         {0x1E2127, 0xE06C75, 0x98C379, 0xD19A66, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xABB2BF, 0x5C6370, 0xE06C75,
          0x98C379, 0xD19A66, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xFFFFFF}},
        // abyss
        {"drop.fill", true, abyssAccent, abyssSecondary,
         {{{0.03, 0.12, 0.13}, {0.04, 0.15, 0.18}, {0.06, 0.18, 0.24}}},
         {{{{0.03, 0.10, 0.12}, 0.96}, {{0.06, 0.17, 0.21}, 0.92}}}, {{0.04, 0.14, 0.16}, 0.88},
         {{0.07, 0.19, 0.22}, 0.84}, 0.22, {abyssAccent, 0.26}, 0.36, {abyssSecondary, 0.12},
         {{0.16, 0.72, 0.75}, 0.23}, 0xCDE8EA, 0x081E22, 0x2AB7BE,
         {0x0D2A30, 0xE0626A, 0x4FC08D, 0xE3BE62, 0x4D8FE0, 0xA883E0, 0x2AB7BE, 0xB9D6D9, 0x2B4B52, 0xEE7A81,
          0x6BD3A3, 0xEDCD7C, 0x6CA6EB, 0xBE9CEB, 0x4CCCD2, 0xE6F7F8}},
        // garnet
        {"diamond.fill", true, garnetAccent, {0.93, 0.60, 0.45},
         {{{0.12, 0.07, 0.07}, {0.16, 0.08, 0.10}, {0.20, 0.09, 0.12}}},
         {{{{0.11, 0.06, 0.07}, 0.96}, {{0.19, 0.09, 0.11}, 0.92}}}, {{0.15, 0.08, 0.09}, 0.87},
         {{0.21, 0.11, 0.13}, 0.84}, 0.23, {garnetAccent, 0.30}, 0.36, {garnetAccent, 0.13},
         {{0.88, 0.40, 0.45}, 0.24}, 0xF3DBDD, 0x1E1113, 0xE04756,
         {0x2B1A1D, 0xE04756, 0x8DC07A, 0xE8B860, 0x7895D8, 0xC87AB8, 0x6BB8B0, 0xE3C8CB, 0x54383C, 0xEE6472,
          0xA5D393, 0xF2CA7E, 0x93AEE6, 0xD996CA, 0x86CBC4, 0xFFF0F1}},
    }};
    // clang-format on
    return table;
}

// Cases 16 to 39, in table order.
const std::array<Derived, 24>& derivedSkins()
{
    // clang-format off
    static const std::array<Derived, 24> table{{
        {"sun.max", false, 0x4C4F69, 0xEFF1F5, 0xDC8A78,
         {0x5C5F77, 0xD20F39, 0x40A02B, 0xDF8E1D, 0x1E66F5, 0xEA76CB, 0x179299, 0xACB0BE, 0x6C6F85, 0xD20F39,
          0x40A02B, 0xDF8E1D, 0x1E66F5, 0xEA76CB, 0x179299, 0xBCC0CC}},
        {"moon.stars", true, 0xC6D0F5, 0x303446, 0xF2D5CF,
         {0x51576D, 0xE78284, 0xA6D189, 0xE5C890, 0x8CAAEE, 0xF4B8E4, 0x81C8BE, 0xB5BFE2, 0x626880, 0xE78284,
          0xA6D189, 0xE5C890, 0x8CAAEE, 0xF4B8E4, 0x81C8BE, 0xA5ADCE}},
        {"moon.stars", true, 0xCAD3F5, 0x24273A, 0xF4DBD6,
         {0x494D64, 0xED8796, 0xA6DA95, 0xEED49F, 0x8AADF4, 0xF5BDE6, 0x8BD5CA, 0xB8C0E0, 0x5B6078, 0xED8796,
          0xA6DA95, 0xEED49F, 0x8AADF4, 0xF5BDE6, 0x8BD5CA, 0xA5ADCB}},
        {"moon.stars", true, 0xCDD6F4, 0x1E1E2E, 0xF5E0DC,
         {0x45475A, 0xF38BA8, 0xA6E3A1, 0xF9E2AF, 0x89B4FA, 0xF5C2E7, 0x94E2D5, 0xBAC2DE, 0x585B70, 0xF38BA8,
          0xA6E3A1, 0xF9E2AF, 0x89B4FA, 0xF5C2E7, 0x94E2D5, 0xA6ADC8}},
        {"sun.max", false, 0x3760BF, 0xE1E2E7, 0x3760BF,
         {0xE9E9ED, 0xF52A65, 0x587539, 0x8C6C3E, 0x2E7DE9, 0x9854F1, 0x007197, 0x6172B0, 0xA1A6C5, 0xF52A65,
          0x587539, 0x8C6C3E, 0x2E7DE9, 0x9854F1, 0x007197, 0x3760BF}},
        {"moon.stars", true, 0xC0CAF5, 0x1A1B26, 0xC0CAF5,
         {0x15161E, 0xF7768E, 0x9ECE6A, 0xE0AF68, 0x7AA2F7, 0xBB9AF7, 0x7DCFFF, 0xA9B1D6, 0x414868, 0xFF899D,
          0x9FE044, 0xFABA4A, 0x8DB0FF, 0xC7A9FF, 0xA4DAFF, 0xC0CAF5}},
        {"moon.stars", true, 0xC0CAF5, 0x24283B, 0xC0CAF5,
         {0x1D202F, 0xF7768E, 0x9ECE6A, 0xE0AF68, 0x7AA2F7, 0xBB9AF7, 0x7DCFFF, 0xA9B1D6, 0x414868, 0xF7768E,
          0x9ECE6A, 0xE0AF68, 0x7AA2F7, 0xBB9AF7, 0x7DCFFF, 0xC0CAF5}},
        {"moon.stars", true, 0xC8D3F5, 0x222436, 0xC8D3F5,
         {0x1B1D2B, 0xFF757F, 0xC3E88D, 0xFFC777, 0x82AAFF, 0xC099FF, 0x86E1FC, 0x828BB8, 0x444A73, 0xFF757F,
          0xC3E88D, 0xFFC777, 0x82AAFF, 0xC099FF, 0x86E1FC, 0xC8D3F5}},
        {"moon.stars", true, 0xE0DEF4, 0x191724, 0x524F67,
         {0x26233A, 0xEB6F92, 0x31748F, 0xF6C177, 0x9CCFD8, 0xC4A7E7, 0xEBBCBA, 0xE0DEF4, 0x6E6A86, 0xEB6F92,
          0x31748F, 0xF6C177, 0x9CCFD8, 0xC4A7E7, 0xEBBCBA, 0xE0DEF4}},
        {"moon.stars", true, 0xE0DEF4, 0x232136, 0x56526E,
         {0x393552, 0xEB6F92, 0x3E8FB0, 0xF6C177, 0x9CCFD8, 0xC4A7E7, 0xEA9A97, 0xE0DEF4, 0x6E6A86, 0xEB6F92,
          0x3E8FB0, 0xF6C177, 0x9CCFD8, 0xC4A7E7, 0xEA9A97, 0xE0DEF4}},
        {"sun.max", false, 0x575279, 0xFAF4ED, 0xCECACD,
         {0xF2E9E1, 0xB4637A, 0x286983, 0xEA9D34, 0x56949F, 0x907AA9, 0xD7827E, 0x575279, 0x9893A5, 0xB4637A,
          0x286983, 0xEA9D34, 0x56949F, 0x907AA9, 0xD7827E, 0x575279}},
        {"moon.stars", true, 0xEBDBB2, 0x282828, 0xEBDBB2,
         {0x282828, 0xCC241D, 0x98971A, 0xD79921, 0x458588, 0xB16286, 0x689D6A, 0xA89984, 0x928374, 0xFB4934,
          0xB8BB26, 0xFABD2F, 0x83A598, 0xD3869B, 0x8EC07C, 0xEBDBB2}},
        {"sun.max", false, 0x3C3836, 0xFBF1C7, 0x3C3836,
         {0xFBF1C7, 0xCC241D, 0x98971A, 0xD79921, 0x458588, 0xB16286, 0x689D6A, 0x7C6F64, 0x928374, 0x9D0006,
          0x79740E, 0xB57614, 0x076678, 0x8F3F71, 0x427B58, 0x3C3836}},
        {"moon.stars", true, 0xD3C6AA, 0x2D353B, 0xD3C6AA,
         {0x475258, 0xE67E80, 0xA7C080, 0xDBBC7F, 0x7FBBB3, 0xD699B6, 0x83C092, 0xD3C6AA, 0x475258, 0xE67E80,
          0xA7C080, 0xDBBC7F, 0x7FBBB3, 0xD699B6, 0x83C092, 0xD3C6AA}},
        {"sun.max", false, 0x5C6A72, 0xFDF6E3, 0x5C6A72,
         {0x5C6A72, 0xF85552, 0x8DA101, 0xDFA000, 0x3A94C5, 0xDF69BA, 0x35A77C, 0xDFDDC8, 0x5C6A72, 0xF85552,
          0x8DA101, 0xDFA000, 0x3A94C5, 0xDF69BA, 0x35A77C, 0xDFDDC8}},
        {"moon.stars", true, 0xDCD7BA, 0x1F1F28, 0xDCD7BA,
         {0x090618, 0xC34043, 0x76946A, 0xC0A36E, 0x7E9CD8, 0x957FB8, 0x6A9589, 0xC8C093, 0x727169, 0xE82424,
          0x98BB6C, 0xE6C384, 0x7FB4CA, 0x938AA9, 0x7AA89F, 0xDCD7BA}},
        {"moon.stars", true, 0xC5C9C5, 0x181616, 0xC5C9C5,
         {0x0D0C0C, 0xC4746E, 0x8A9A7B, 0xC4B28A, 0x8BA4B0, 0xA292A3, 0x8EA4A2, 0xC8C093, 0xA6A69C, 0xE46876,
          0x87A987, 0xE6C384, 0x7FB4CA, 0x938AA9, 0x7AA89F, 0xC5C9C5}},
        {"moon.stars", true, 0xB3B1AD, 0x0A0E14, 0xB3B1AD,
         {0x01060E, 0xEA6C73, 0x91B362, 0xF9AF4F, 0x53BDFA, 0xFAE994, 0x90E1C6, 0xC7C7C7, 0x686868, 0xF07178,
          0xC2D94C, 0xFFB454, 0x59C2FF, 0xFFEE99, 0x95E6CB, 0xFFFFFF}},
        {"sun.max", false, 0x5C6166, 0xFCFCFC, 0x5C6166,
         {0x000000, 0xEA6C6D, 0x6CBF43, 0xECA944, 0x3199E1, 0x9E75C7, 0x46BA94, 0xBABABA, 0x686868, 0xF07171,
          0x86B300, 0xF2AE49, 0x399EE6, 0xA37ACC, 0x4CBF99, 0xD1D1D1}},
        {"moon.stars", true, 0xCBCCC6, 0x1F2430, 0xCBCCC6,
         {0x191E2A, 0xED8274, 0xA6CC70, 0xFAD07B, 0x6DCBFA, 0xCFBAFA, 0x90E1C6, 0xC7C7C7, 0x686868, 0xF28779,
          0xBAE67E, 0xFFD580, 0x73D0FF, 0xD4BFFF, 0x95E6CB, 0xFFFFFF}},
        {"moon.stars", true, 0xF8F8F2, 0x272822, 0xF8F8F2,
         {0x272822, 0xF92672, 0xA6E22E, 0xF4BF75, 0x66D9EF, 0xAE81FF, 0xA1EFE4, 0xF8F8F2, 0x75715E, 0xF92672,
          0xA6E22E, 0xF4BF75, 0x66D9EF, 0xAE81FF, 0xA1EFE4, 0xF9F8F5}},
        {"moon.stars", true, 0x839496, 0x002B36, 0x839496,
         {0x073642, 0xDC322F, 0x859900, 0xB58900, 0x268BD2, 0xD33682, 0x2AA198, 0xEEE8D5, 0x002B36, 0xCB4B16,
          0x586E75, 0x657B83, 0x839496, 0x6C71C4, 0x93A1A1, 0xFDF6E3}},
        {"sun.max", false, 0x4D4D4C, 0xFFFFFF, 0xD6D6D6,
         {0x000000, 0xC82829, 0x718C00, 0xEAB700, 0x4271AE, 0x8959A8, 0x3E999F, 0xFFFFFF, 0x000000, 0xC82829,
          0x718C00, 0xEAB700, 0x4271AE, 0x8959A8, 0x3E999F, 0xFFFFFF}},
        {"moon.stars", true, 0xC5C8C6, 0x1D1F21, 0xFFFFFF,
         {0x000000, 0xCC6666, 0xB5BD68, 0xF0C674, 0x81A2BE, 0xB294BB, 0x8ABEB7, 0xFFFFFF, 0x000000, 0xCC6666,
          0xB5BD68, 0xF0C674, 0x81A2BE, 0xB294BB, 0x8ABEB7, 0xFFFFFF}},
    }};
    // clang-format on
    return table;
}

// Copies a table row into a fresh specification field by field, without computing a new colour.
// The caller may change the result freely, as CustomTerminalSkin::spec() does, because nothing in
// it points back into the table.
TerminalSkinSpec writtenSpec(const Written& w)
{
    TerminalSkinSpec spec;
    // Makes an owned string from the literal. The pointer must not be null, which is what a row
    // missing from the table would hold: std::array accepts too few rows and zero-fills the rest.
    spec.symbolName = w.symbol;
    spec.isDark = w.dark;
    spec.accent = w.accent.at();
    spec.secondaryAccent = w.secondary.at();
    spec.windowStops = {w.window[0].at(), w.window[1].at(), w.window[2].at()};
    spec.sidebarStops = {w.sidebar[0].color(), w.sidebar[1].color()};
    spec.panelFill = w.panel.color();
    spec.controlFill = w.control.color();
    spec.selectionOpacity = w.selection;
    spec.tabSelectionFill = w.tabSelection.color();
    spec.tabSelectionBorderOpacity = w.tabBorder;
    spec.hoverFill = w.hover.color();
    spec.hairline = w.hairline.color();
    spec.foregroundHex = w.foreground;
    spec.backgroundHex = w.background;
    spec.caretHex = w.caret;
    spec.ansi.assign(w.ansi.begin(), w.ansi.end());
    return spec;
}

} // namespace

// Splits the case number between the two tables and falls back to midnight past their end. The
// result is returned by value on all three ways out, so a caller may alter it without touching the
// cache.
TerminalSkinSpec builtInSpec(TerminalVisualSkin::Case skin)
{
    // `custom` has no row; TerminalVisualSkin::spec() handles it before coming here. When
    // assertions are compiled out, the range check below still yields midnight for numbers from 40
    // up.
    assert(skin != S::custom);
    const auto index = static_cast<std::size_t>(skin);
    if (index < writtenSkins().size())
        return writtenSpec(writtenSkins()[index]);
    // Case 16 gives 0 and case 39 gives 23. The subtraction cannot wrap, as indexes below 16 have
    // already returned.
    const std::size_t derivedIndex = index - writtenSkins().size();
    // Case 40 gives 24, one past the last of the 24 rows. Midnight is row 8 of the written table
    // and has to stay at the position given by its enumerator.
    if (derivedIndex >= derivedSkins().size())
        return writtenSpec(writtenSkins()[S::midnight]);

    // The size has to follow derivedSkins(): the check above uses the table's own size, so a
    // longer table with these two arrays left at 24 would be indexed past their end.
    static std::array<std::once_flag, 24> once;
    static std::array<std::optional<TerminalSkinSpec>, 24> built;
    // Simultaneous first requests for one skin wait here until a single one has filled the slot,
    // while other skins have flags of their own and are not held up. If building throws, the flag
    // stays unset and the next request tries again.
    std::call_once(once[derivedIndex], [&] {
        const Derived& d = derivedSkins()[derivedIndex];
        // derived() takes its palette by value and moves it into the specification, so it gets a
        // new vector and the table row stays intact.
        built[derivedIndex] = TerminalSkinSpec::derived(d.symbol, d.dark, d.foreground, d.background, d.caret,
                                                        std::vector<HexColor>(d.ansi.begin(), d.ansi.end()));
    });
    // The slot is filled once call_once returns and is not written again, so reading it needs no
    // lock. The return copies the string and vectors out.
    return *built[derivedIndex];
}

} // namespace corvane::TerminalSkinCatalog

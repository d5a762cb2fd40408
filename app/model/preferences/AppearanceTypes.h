#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <array>
#include <string>
#include <string_view>

namespace corvane {

// The blur material behind the window's translucent background.
enum class GlassMaterial { underWindow, hudWindow, sidebar, fullScreen, menu };

template <>
struct EnumTable<GlassMaterial> {
    static constexpr std::array<std::pair<GlassMaterial, std::string_view>, 5> entries{{
        {GlassMaterial::underWindow, "underWindow"},
        {GlassMaterial::hudWindow, "hudWindow"},
        {GlassMaterial::sidebar, "sidebar"},
        {GlassMaterial::fullScreen, "fullScreen"},
        {GlassMaterial::menu, "menu"},
    }};
};

// The window-effect material's number in the platform's table of materials (kept for the
// views that map it to their own blur styles).
[[nodiscard]] constexpr int visualEffectMaterial(GlassMaterial material)
{
    constexpr std::array<int, 5> materials{21, 13, 7, 15, 5};
    return materials[static_cast<std::size_t>(material)];
}

// The shape of the text cursor.
enum class TerminalCursorShape { block, bar, underline };

template <>
struct EnumTable<TerminalCursorShape> {
    static constexpr std::array<std::pair<TerminalCursorShape, std::string_view>, 3> entries{{
        {TerminalCursorShape::block, "block"},
        {TerminalCursorShape::bar, "bar"},
        {TerminalCursorShape::underline, "underline"},
    }};
};

// Localization keys and their texts: "glass.material." or "cursor.shape." + raw text.
[[nodiscard]] std::string titleKey(GlassMaterial material);
[[nodiscard]] std::string titleKey(TerminalCursorShape shape);
[[nodiscard]] std::string title(GlassMaterial material);
[[nodiscard]] std::string title(TerminalCursorShape shape);

} // namespace corvane

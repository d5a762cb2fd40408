/*
 * Names the two places a tab can be shown in and gives each its JSON text, matched exactly, so
 * main_window is refused.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// Where a registered tab is shown.
enum class TerminalSessionLocation { mainWindow, detached };

template <>
struct EnumTable<TerminalSessionLocation> {
    static constexpr std::array<std::pair<TerminalSessionLocation, std::string_view>, 2> entries{{
        {TerminalSessionLocation::mainWindow, "mainWindow"},
        {TerminalSessionLocation::detached, "detached"},
    }};
};

} // namespace corvane

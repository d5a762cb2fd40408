#pragma once

#include "app/features/tools/TerminalToolState.h"
#include "app/model/session/TerminalSession.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class TerminalWorkspace;

// The tabs of a workspace as the state file describes them.
namespace TerminalToolTabSnapshots {

inline constexpr std::size_t recentBlockLimit = 50;
inline constexpr std::size_t historyCharacterLimit = 240000;

// The failure diagnostics of a tab's recent blocks, redacted.
[[nodiscard]] TerminalToolCommandDiagnosticsSnapshot diagnostics(const std::vector<TerminalCommandBlock>& recentBlocks);

// The newest `recentBlockLimit` blocks, oldest first.
[[nodiscard]] std::vector<TerminalCommandBlock> recentBlocks(const std::vector<TerminalCommandBlock>& blocks);

// One tab at position `index` (from 1); makes the tab's host controller when it has none.
[[nodiscard]] TerminalToolTabSnapshot make(TerminalSession& session, std::int64_t index, bool isSelected,
                                           std::size_t historyLimit = historyCharacterLimit);

// Every tab in tab order; the selected one is the workspace's selected session.
[[nodiscard]] std::vector<TerminalToolTabSnapshot> forWorkspace(TerminalWorkspace& workspace,
                                                                std::size_t historyLimit = historyCharacterLimit);

} // namespace TerminalToolTabSnapshots
} // namespace corvane

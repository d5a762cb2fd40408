#pragma once

#include "app/model/session/TerminalSessionServices.h"
#include "app/platform/UserDefaults.h"
#include "common/Date.h"

#include <cstddef>
#include <string_view>
#include <vector>

// The tunnels a user started, kept as recent presets in the user defaults: at most twelve,
// most recently used first.
namespace corvane::SessionTunnelPresetStore {

inline constexpr std::string_view storageKey = "sessionTunnel.presets";
inline constexpr std::size_t maximumCount = 12;

// The stored presets, sorted; an empty list when nothing is stored or it does not decode.
[[nodiscard]] std::vector<SessionTunnelPreset> load(const UserDefaults& defaults);
// Records one use of the configuration at `date` (the preset with an equal validated
// configuration, or a new one), keeps the newest twelve, stores them and gives them back. An
// invalid configuration changes nothing and gives `load`.
std::vector<SessionTunnelPreset> record(const SessionTunnelConfiguration& configuration, UserDefaults& defaults,
                                        Date date);
// Later use first, then the higher use count; otherwise the order stays.
void sort(std::vector<SessionTunnelPreset>& presets);

} // namespace corvane::SessionTunnelPresetStore

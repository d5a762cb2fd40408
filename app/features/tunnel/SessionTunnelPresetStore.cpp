#include "app/features/tunnel/SessionTunnelPresetStore.h"

#include "common/Log.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/codec/JsonCodec.h"

#include <algorithm>

namespace corvane::SessionTunnelPresetStore {

namespace {

constexpr JsonCoding coding{.dates = JsonDateForm::iso8601};

} // namespace

void sort(std::vector<SessionTunnelPreset>& presets)
{
    std::stable_sort(presets.begin(), presets.end(), [](const auto& a, const auto& b) {
        if (a.lastUsedAt != b.lastUsedAt)
            return a.lastUsedAt > b.lastUsedAt;
        return a.useCount > b.useCount;
    });
}

std::vector<SessionTunnelPreset> load(const UserDefaults& defaults)
{
    const auto* stored = defaults.object(storageKey);
    if (!stored || !stored->is_array())
        return {};
    std::vector<SessionTunnelPreset> presets;
    try {
        for (const auto& element : *stored)
            presets.push_back(SessionTunnelPreset::fromJson(element, coding));
    } catch (const JsonDecodeError&) {
        return {};
    }
    sort(presets);
    return presets;
}

std::vector<SessionTunnelPreset> record(const SessionTunnelConfiguration& configuration, UserDefaults& defaults,
                                        Date date)
{
    SessionTunnelConfiguration valid;
    try {
        valid = configuration.validated();
    } catch (const Failure<SessionTunnelConfigurationError>&) {
        return load(defaults);
    }
    auto presets = load(defaults);
    const auto same = std::find_if(presets.begin(), presets.end(),
                                   [&](const SessionTunnelPreset& preset) { return preset.configuration() == valid; });
    if (same != presets.end()) {
        same->lastUsedAt = date;
        ++same->useCount;
    } else {
        presets.push_back({.id = Uuid::random(),
                           .name = valid.name,
                           .targetHost = valid.targetHost,
                           .targetPort = valid.targetPort,
                           .localPort = valid.localPort,
                           .lastUsedAt = date,
                           .useCount = 1});
    }
    sort(presets);
    if (presets.size() > maximumCount)
        presets.resize(maximumCount);
    try {
        Json list = Json::array();
        for (const auto& preset : presets)
            list.push_back(preset.toJson(coding));
        if (!defaults.set(storageKey, std::move(list)))
            systemLog("Corvane session tunnel presets could not be stored");
    } catch (const JsonEncodeError&) {
        systemLog("Corvane session tunnel presets could not be encoded");
    }
    return presets;
}

} // namespace corvane::SessionTunnelPresetStore

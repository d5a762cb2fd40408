#pragma once

#include "app/model/preferences/AIProviderKind.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::ui {

class SettingsPage;
class SettingsView;

// The AI provider section: provider cards, endpoint and model, the models the endpoint
// offers, and the API key. Model discovery runs only on an explicit refresh, a committed base
// address, a provider change, a saved key and the first showing; a key travels only over
// https:// (or http:// to this computer) and only to the origin it was saved for.
class AIProviderSettingsSection : public QWidget {
public:
    AIProviderSettingsSection(SettingsView& view, SettingsPage& page);

    std::vector<std::string> modelCandidates;
    std::string modelDiscoveryMessage;
    bool isLoadingModels = false;

    void refreshModels(bool reset, bool report);
    void clearAPIKey();
    void selectProvider(AIProviderKind kind);
    void chooseModel(const std::string& id);
    void saveAPIKey();
    // The key discovery would send for the current settings, and why none is sent.
    struct KeyChoice {
        std::string key;
        std::string refusalKey; // a localization key, empty when the key may be used
    };
    [[nodiscard]] KeyChoice chosenKey() const;

private:
    void showState();

    SettingsView& view_;
    std::uint64_t generation_ = 0;
    AIProviderKind shownProvider_;
};

} // namespace corvane::ui

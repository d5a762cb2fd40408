#pragma once

#include "app/model/preferences/AIProviderKind.h"
#include "app/model/preferences/AppearanceTypes.h"
#include "app/model/preferences/ApplicationChoices.h"
#include "app/model/preferences/Setting.h"
#include "app/model/preferences/SidebarSectionKind.h"
#include "app/model/preferences/TerminalFontResolver.h"
#include "app/model/skins/CustomTerminalSkin.h"
#include "app/model/skins/TerminalVisualSkin.h"
#include "app/platform/UserDefaults.h"
#include "common/Signal.h"
#include "common/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The application's one store of user settings over the user defaults. Every setting is
// published: an assignment fires `objectWillChange`, emits on the setting's `changes()`,
// stores the value and writes it under its key at once. Main thread only.
class TerminalPreferences {
public:
    struct Keys {
        static constexpr std::string_view skin = "terminal.skin";
        static constexpr std::string_view customSkins = "terminal.customSkins";
        static constexpr std::string_view activeCustomSkinID = "terminal.activeCustomSkinID";
        static constexpr std::string_view fontFamily = "terminal.fontFamily";
        static constexpr std::string_view fallbackFontFamilies = "terminal.fallbackFontFamilies";
        static constexpr std::string_view fallbackFontFamily = "terminal.fallbackFontFamily";
        static constexpr std::string_view fontSize = "terminal.fontSize";
        static constexpr std::string_view lineHeight = "terminal.lineHeight";
        static constexpr std::string_view glassEnabled = "terminal.glassEnabled";
        static constexpr std::string_view glassMaterial = "terminal.glassMaterial";
        static constexpr std::string_view glassOpacity = "terminal.glassOpacity";
        static constexpr std::string_view windowOpacity = "terminal.windowOpacity";
        static constexpr std::string_view terminalOpacity = "terminal.terminalOpacity";
        static constexpr std::string_view tintOpacity = "terminal.tintOpacity";
        static constexpr std::string_view glow = "terminal.glow";
        static constexpr std::string_view optionAsMeta = "terminal.optionAsMeta";
        static constexpr std::string_view mouseReporting = "terminal.mouseReporting";
        static constexpr std::string_view copyOnSelect = "terminal.copyOnSelect";
        static constexpr std::string_view openWebImagesInViewer = "terminal.openWebImagesInViewer";
        static constexpr std::string_view scrollbackLines = "terminal.scrollbackLines";
        static constexpr std::string_view imageCacheMegabytes = "terminal.imageCacheMegabytes";
        static constexpr std::string_view showsTabList = "terminal.showsTabList";
        static constexpr std::string_view sidebarSectionOrder = "sidebar.sectionOrder";
        static constexpr std::string_view hiddenSidebarSections = "sidebar.hiddenSections";
        static constexpr std::string_view sidebarSectionExpansionOverrides = "sidebar.sectionExpansionOverrides";
        static constexpr std::string_view sidebarExpandedWidth = "terminal.sidebarExpandedWidth";
        static constexpr std::string_view cursorShape = "terminal.cursorShape";
        static constexpr std::string_view cursorBlink = "terminal.cursorBlink";
        static constexpr std::string_view appShortcutOverrides = "terminal.shortcuts.app";
        static constexpr std::string_view lineStartShortcut = "terminal.shortcut.lineStart";
        static constexpr std::string_view lineEndShortcut = "terminal.shortcut.lineEnd";
        static constexpr std::string_view aiCommandActivation = "terminal.aiCommandActivation";
        static constexpr std::string_view confirmMultilinePaste = "terminal.confirmMultilinePaste";
        static constexpr std::string_view confirmDangerousCommands = "terminal.confirmDangerousCommands";
        static constexpr std::string_view sshRemoteCommandTrackingEnabled = "ssh.remoteCommandTrackingEnabled";
        static constexpr std::string_view customDangerousCommandRules = "terminal.customDangerousCommandRules";
        static constexpr std::string_view notificationsEnabled = "notifications.enabled";
        static constexpr std::string_view showInactiveTabNotificationBadges = "notifications.showInactiveTabBadges";
        static constexpr std::string_view notifyTerminalBell = "notifications.terminalBell";
        static constexpr std::string_view notifyCommandFailures = "notifications.commandFailures";
        static constexpr std::string_view notifyLongCommandCompletion = "notifications.longCommandCompletion";
        static constexpr std::string_view notifyProcessExits = "notifications.processExits";
        static constexpr std::string_view longCommandNotificationThresholdSeconds =
            "notifications.longCommandThresholdSeconds";
        static constexpr std::string_view failureNotificationMinimumDurationSeconds =
            "notifications.failureMinimumDurationSeconds";
        static constexpr std::string_view notificationCooldownSeconds = "notifications.cooldownSeconds";
        static constexpr std::string_view includeCommandInNotifications = "notifications.includeCommand";
        static constexpr std::string_view appleScriptInputEnabled = "applescript.inputEnabled";
        static constexpr std::string_view toolBridgeWritesEnabled = "tools.writeEnabled";
        static constexpr std::string_view detachedPanelOpacity = "detachedPanel.opacity";
        static constexpr std::string_view aiProvider = "ai.provider";
        static constexpr std::string_view aiModel = "ai.model";
        static constexpr std::string_view aiBaseURL = "ai.baseURL";
        static constexpr std::string_view aiCustomProviderName = "ai.customProviderName";
        static constexpr std::string_view aiLocalGatewayEnabled = "ai.localGatewayEnabled";
        static constexpr std::string_view appIcon = "app.icon";
        static constexpr std::string_view aiAPIKeyOrigins = "ai.apiKeyOrigins";
    };

    static constexpr std::int64_t minimumScrollbackLines = 500;
    static constexpr std::int64_t defaultScrollbackLines = 3000;
    static constexpr std::int64_t maximumScrollbackLines = 20000;
    static constexpr std::int64_t minimumImageCacheMegabytes = 32;
    static constexpr std::int64_t defaultImageCacheMegabytes = 128;
    static constexpr std::int64_t maximumImageCacheMegabytes = 512;
    static constexpr std::int64_t imageCacheStepMegabytes = 32;
    static constexpr double minimumSidebarExpandedWidth = 220;
    static constexpr double defaultSidebarExpandedWidth = 220;
    static constexpr double maximumSidebarExpandedWidth = 420;

    // The keychain services of AI provider keys.
    [[nodiscard]] static std::string aiCredentialsService();
    static constexpr std::string_view legacyAICredentialsService = "com.corvane.credentials";

    // Reads every setting from `defaults`; writes nothing except when the AI model or base
    // address follows the loaded provider.
    explicit TerminalPreferences(UserDefaults& defaults = UserDefaults::standard());
    TerminalPreferences(const TerminalPreferences&) = delete;
    TerminalPreferences& operator=(const TerminalPreferences&) = delete;

    [[nodiscard]] UserDefaults& defaults() const { return defaults_; }

    // Fires before any setting changes, and when the stored API key changes.
    Signal<> objectWillChange;

    Setting<TerminalVisualSkin> skin;
    Setting<std::vector<CustomTerminalSkin>> customSkins;
    Setting<std::optional<Uuid>> activeCustomSkinID;
    Setting<std::string> fontFamily;
    Setting<std::vector<std::string>> fallbackFontFamilies;
    static constexpr double defaultFontSize = 14;
    Setting<double> fontSize;
    // View → Zoom in points beside `fontSize`, for this run only: Actual Size clears it and it is
    // never stored, so the size chosen in Settings stays what it is.
    static constexpr double minimumShownFontSize = 6;
    static constexpr double maximumShownFontSize = 72;
    Setting<double> fontZoom;
    // The size the terminals draw: `fontSize` with the zoom, within the shown limits.
    [[nodiscard]] double shownFontSize() const;
    Setting<double> lineHeight;
    Setting<bool> glassEnabled;
    Setting<GlassMaterial> glassMaterial;
    Setting<double> glassOpacity;
    Setting<double> windowOpacity;
    Setting<double> terminalOpacity;
    Setting<double> tintOpacity;
    Setting<double> glow;
    Setting<bool> optionAsMeta;
    Setting<bool> mouseReporting;
    Setting<bool> copyOnSelect;
    Setting<bool> openWebImagesInViewer;
    Setting<std::int64_t> scrollbackLines;
    Setting<std::int64_t> imageCacheMegabytes;
    Setting<bool> showsTabList;
    Setting<std::vector<SidebarSectionKind>> sidebarSectionOrder;
    Setting<std::set<SidebarSectionKind>> hiddenSidebarSections;
    Setting<std::set<SidebarSectionKind>> sidebarSectionExpansionOverrides;
    Setting<double> sidebarExpandedWidth;
    Setting<TerminalCursorShape> cursorShape;
    Setting<bool> cursorBlink;
    Setting<std::map<std::string, std::string>> appShortcutOverrides;
    Setting<std::string> lineStartShortcut;
    Setting<std::string> lineEndShortcut;
    Setting<AICommandActivation> aiCommandActivation;
    Setting<bool> confirmMultilinePaste;
    Setting<bool> confirmDangerousCommands;
    Setting<bool> sshRemoteCommandTrackingEnabled;
    Setting<std::string> customDangerousCommandRules;
    Setting<bool> notificationsEnabled;
    Setting<bool> agentMonitoringEnabled;
    Setting<bool> notifyAgentAttention;
    Setting<bool> showInactiveTabNotificationBadges;
    Setting<bool> notifyTerminalBell;
    Setting<bool> notifyCommandFailures;
    Setting<bool> notifyLongCommandCompletion;
    Setting<bool> notifyProcessExits;
    Setting<double> longCommandNotificationThresholdSeconds;
    Setting<double> failureNotificationMinimumDurationSeconds;
    Setting<double> notificationCooldownSeconds;
    Setting<bool> includeCommandInNotifications;
    // Scripts over D-Bus may type into tabs; off until the user turns it on.
    Setting<bool> appleScriptInputEnabled;
    Setting<bool> toolBridgeWritesEnabled;
    Setting<double> detachedPanelOpacity;
    Setting<AIProviderKind> aiProvider;
    Setting<std::string> aiModel;
    // Refuses http:// addresses of other hosts (they would carry the API key in clear).
    Setting<std::string> aiBaseURL;
    Setting<std::string> aiCustomProviderName;
    // The user allows the local gateway to be found and used without choosing it as provider.
    Setting<bool> aiLocalGatewayEnabled;
    Setting<AppIconChoice> appIcon;

    [[nodiscard]] static std::int64_t clampScrollbackLines(std::int64_t lines);
    [[nodiscard]] static std::int64_t clampImageCacheMegabytes(std::int64_t megabytes);
    [[nodiscard]] static double clampSidebarExpandedWidth(double width);

    // Sidebar sections.
    [[nodiscard]] std::vector<SidebarSectionKind> visibleSidebarSections() const;
    [[nodiscard]] bool isSidebarSectionVisible(SidebarSectionKind kind) const;
    void setSidebarSection(SidebarSectionKind kind, bool visible);
    [[nodiscard]] bool isSidebarSectionExpanded(SidebarSectionKind kind) const;
    void setSidebarSectionExpanded(SidebarSectionKind kind, bool expanded);
    // Swaps the kind with its neighbour after (offset > 0) or before (offset < 0) it.
    void moveSidebarSection(SidebarSectionKind kind, int offset);

    // Skins. Sets the process-wide active custom skin from `skin`, `customSkins` and
    // `activeCustomSkinID`.
    void refreshActiveCustomSkin();
    [[nodiscard]] std::optional<CustomTerminalSkin> activeCustomSkin() const;
    [[nodiscard]] std::string customSkinCopyName(std::string_view base) const;
    void copyBuiltInSkin(TerminalVisualSkin skin);
    void duplicateCustomSkin(const Uuid& id);
    void duplicateCurrentSkin();
    void selectCustomSkin(const Uuid& id);
    void updateActiveCustomSkin(const std::function<void(CustomTerminalSkin&)>& edit);
    void deleteActiveCustomSkin();

    // Fonts.
    [[nodiscard]] static std::vector<std::string> availableFontFamilies();
    [[nodiscard]] TerminalFont resolvedFont() const;

    // AI provider settings and keys.
    void migrateBuiltInAIDefaults();
    [[nodiscard]] std::string aiProviderDisplayName() const;
    // The base address checked for use: an error when it would send the key in clear.
    [[nodiscard]] std::optional<AIProviderSettingsError> aiBaseURLProblem() const;
    // Assigns the base address, or returns why it is refused (nothing changes then).
    [[nodiscard]] std::optional<AIProviderSettingsError> setAIBaseURL(std::string url);
    [[nodiscard]] std::string storedAPIKey(AIProviderKind kind) const;
    [[nodiscard]] std::string apiKey() const { return storedAPIKey(aiProvider()); }
    [[nodiscard]] bool hasAPIKey() const { return !apiKey().empty(); }
    // Also records the origin of the base address the key is saved for.
    bool saveAPIKey(std::string_view key);
    void deleteAPIKey();
    // The origin the provider's stored key was saved for; empty for keys saved before origins
    // were recorded.
    [[nodiscard]] std::string apiKeyOrigin(AIProviderKind kind) const;
    [[nodiscard]] bool hasExplicitAIConfiguration() const;

    // Shortcuts.
    [[nodiscard]] std::string appShortcut(TerminalAppShortcutAction action) const;
    void setAppShortcut(const std::string& shortcut, TerminalAppShortcutAction action);
    void setLineShortcut(const std::string& shortcut, TerminalLineNavigationAction action);
    void restoreDefaultShortcuts();

private:
    void load();
    void bindWriteRules();
    void followProvider(AIProviderKind previous);

    UserDefaults& defaults_;
};

} // namespace corvane

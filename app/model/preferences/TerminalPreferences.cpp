/*
 * Keeps the terminal's settings as observable values and mirrors them to the user defaults. The
 * constructor gives each setting an initial value, load() lays the stored values over them, and
 * bindWriteRules() then attaches the rules that write later changes back. The order matters: with
 * rules attached first, loading could trigger writes while other values are still unread. Some
 * rules also correct a value by setting it again, and leave the writing to the nested run. The
 * sidebar and font functions work from the current settings and keep no state of their own.
 */
#include "app/model/preferences/TerminalPreferences.h"

#include "app/platform/AppIdentity.h"
#include "common/Log.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

using Json = UserDefaults::Json;

// This helper and the next three return the fallback whenever the typed read gives no value, so
// callers need not tell why there was none.
bool loadBool(const UserDefaults& d, std::string_view key, bool fallback)
{
    return d.boolValue(key).value_or(fallback);
}

double loadDouble(const UserDefaults& d, std::string_view key, double fallback)
{
    return d.doubleValue(key).value_or(fallback);
}

std::int64_t loadInteger(const UserDefaults& d, std::string_view key, std::int64_t fallback)
{
    return d.integerValue(key).value_or(fallback);
}

std::string loadString(const UserDefaults& d, std::string_view key, std::string_view fallback)
{
    return d.stringValue(key).value_or(std::string(fallback));
}

// Reads an enum by its text. A missing value and a text that names no case both give the fallback,
// so a stored choice unknown to this build does no harm to loading.
template <TabledEnum E>
E loadChoice(const UserDefaults& d, std::string_view key, E fallback)
{
    if (const auto text = d.stringValue(key))
        if (const auto value = fromString<E>(*text))
            return *value;
    return fallback;
}

// Texts that name no section are skipped and repeats collapse in the set; a missing array gives an
// empty set.
std::set<SidebarSectionKind> loadSectionSet(const UserDefaults& d, std::string_view key)
{
    std::set<SidebarSectionKind> out;
    if (const auto texts = d.stringArray(key))
        for (const auto& text : *texts)
            if (const auto kind = fromString<SidebarSectionKind>(text))
                out.insert(*kind);
    return out;
}

// Members' raw texts in ascending text order, so equal sets give equal arrays.
Json sortedRawTexts(const std::set<SidebarSectionKind>& kinds)
{
    std::vector<std::string> texts;
    for (const auto kind : kinds)
        texts.emplace_back(toString(kind));
    // The set runs in enum order, with quickPaths before learnedCommands; sorting by text puts
    // learnedCommands first.
    std::sort(texts.begin(), texts.end());
    return Json(texts);
}

// Keeps the given order, unlike sortedRawTexts, because for the section order the sequence is the
// setting.
std::vector<std::string> rawTexts(const std::vector<SidebarSectionKind>& kinds)
{
    std::vector<std::string> texts;
    for (const auto kind : kinds)
        texts.emplace_back(toString(kind));
    return texts;
}

// The list is decoded as a whole, so a JsonDecodeError gives an empty list and not a partial one.
// Nothing is written here, which leaves the stored value as it was. Exceptions of other types pass
// through to the caller.
std::vector<CustomTerminalSkin> loadCustomSkins(const UserDefaults& d)
{
    const Json* stored = d.object(TerminalPreferences::Keys::customSkins);
    if (stored == nullptr)
        return {};
    try {
        return codec::decode<std::vector<CustomTerminalSkin>>(*stored);
    } catch (const JsonDecodeError&) {
        return {};
    }
}

} // namespace

std::string TerminalPreferences::aiCredentialsService()
{
    return std::string(AppIdentity::bundleIdentifier) + ".ai-credentials";
}

// Every setting receives the same objectWillChange, so one observer can follow them all. The user
// defaults are kept by reference and have to outlive this object.
TerminalPreferences::TerminalPreferences(UserDefaults& defaults)
    : skin(objectWillChange, TerminalVisualSkin::midnight), customSkins(objectWillChange, {}),
      activeCustomSkinID(objectWillChange, std::nullopt), fontFamily(objectWillChange, "SF Mono"),
      fallbackFontFamilies(objectWillChange, {std::string(TerminalFontResolver::defaultFallbackFontFamily)}),
      fontSize(objectWillChange, defaultFontSize), fontZoom(objectWillChange, 0), lineHeight(objectWillChange, 1.08),
      glassEnabled(objectWillChange, true), glassMaterial(objectWillChange, GlassMaterial::underWindow),
      glassOpacity(objectWillChange, 0.72), windowOpacity(objectWillChange, 0.72),
      terminalOpacity(objectWillChange, 0.86), tintOpacity(objectWillChange, 0.2), glow(objectWillChange, 0.24),
      optionAsMeta(objectWillChange, true), mouseReporting(objectWillChange, true),
      copyOnSelect(objectWillChange, true), openWebImagesInViewer(objectWillChange, true),
      scrollbackLines(objectWillChange, defaultScrollbackLines),
      imageCacheMegabytes(objectWillChange, defaultImageCacheMegabytes), showsTabList(objectWillChange, true),
      sidebarSectionOrder(objectWillChange, resolvedSidebarOrder({})), hiddenSidebarSections(objectWillChange, {}),
      sidebarSectionExpansionOverrides(objectWillChange, {}),
      sidebarExpandedWidth(objectWillChange, defaultSidebarExpandedWidth),
      cursorShape(objectWillChange, TerminalCursorShape::block), cursorBlink(objectWillChange, true),
      appShortcutOverrides(objectWillChange, {}),
      lineStartShortcut(objectWillChange, std::string(defaultLineStartShortcut)),
      lineEndShortcut(objectWillChange, std::string(defaultLineEndShortcut)),
      aiCommandActivation(objectWillChange, AICommandActivation::doubleControl),
      confirmMultilinePaste(objectWillChange, true), confirmDangerousCommands(objectWillChange, true),
      sshRemoteCommandTrackingEnabled(objectWillChange, true), customDangerousCommandRules(objectWillChange, ""),
      notificationsEnabled(objectWillChange, true), agentMonitoringEnabled(objectWillChange, true),
      notifyAgentAttention(objectWillChange, true), showInactiveTabNotificationBadges(objectWillChange, true),
      notifyTerminalBell(objectWillChange, true), notifyCommandFailures(objectWillChange, true),
      notifyLongCommandCompletion(objectWillChange, true), notifyProcessExits(objectWillChange, false),
      longCommandNotificationThresholdSeconds(objectWillChange, 30),
      failureNotificationMinimumDurationSeconds(objectWillChange, 5), notificationCooldownSeconds(objectWillChange, 10),
      includeCommandInNotifications(objectWillChange, false), appleScriptInputEnabled(objectWillChange, false),
      toolBridgeWritesEnabled(objectWillChange, false), detachedPanelOpacity(objectWillChange, 0.5),
      aiProvider(objectWillChange, AIProviderKind::ostrel), aiModel(objectWillChange, ""),
      aiBaseURL(objectWillChange, ""), aiCustomProviderName(objectWillChange, ""),
      aiLocalGatewayEnabled(objectWillChange, false), appIcon(objectWillChange, AppIconChoice::defaultTerminal),
      defaults_(defaults)
{
    load();
    bindWriteRules();
    // Runs after the rules are attached, so a setting changed by the migration goes through its
    // write rule.
    migrateBuiltInAIDefaults();
    // Loading ran before the rules existed, so the effects that the icon and skin rules have
    // beyond writing are brought about here once by hand.
    AppIconManager::apply(appIcon());
    refreshActiveCustomSkin();
}

void TerminalPreferences::load()
{
    const UserDefaults& d = defaults_;
    customSkins.load(loadCustomSkins(d));
    if (const auto text = d.stringValue(Keys::activeCustomSkinID))
        activeCustomSkinID.load(Uuid::parse(*text));
    if (const auto text = d.stringValue(Keys::skin))
        if (const auto value = TerminalVisualSkin::fromRawValue(*text))
            skin.load(*value);

    // Here and in the similar lines below, the setting's current value is still the one from the
    // constructor. Passing it as the fallback keeps such a default in one place.
    fontFamily.load(loadString(d, Keys::fontFamily, fontFamily()));
    fallbackFontFamilies.load(TerminalFontResolver::loadFallbackFontFamilies(d));
    fontSize.load(loadDouble(d, Keys::fontSize, fontSize()));
    lineHeight.load(loadDouble(d, Keys::lineHeight, lineHeight()));
    glassEnabled.load(loadBool(d, Keys::glassEnabled, glassEnabled()));
    glassMaterial.load(loadChoice(d, Keys::glassMaterial, glassMaterial()));
    glassOpacity.load(loadDouble(d, Keys::glassOpacity, glassOpacity()));
    windowOpacity.load(loadDouble(d, Keys::windowOpacity, windowOpacity()));
    terminalOpacity.load(loadDouble(d, Keys::terminalOpacity, terminalOpacity()));
    tintOpacity.load(loadDouble(d, Keys::tintOpacity, tintOpacity()));
    glow.load(loadDouble(d, Keys::glow, glow()));
    optionAsMeta.load(loadBool(d, Keys::optionAsMeta, optionAsMeta()));
    mouseReporting.load(loadBool(d, Keys::mouseReporting, mouseReporting()));
    copyOnSelect.load(loadBool(d, Keys::copyOnSelect, copyOnSelect()));
    openWebImagesInViewer.load(loadBool(d, Keys::openWebImagesInViewer, openWebImagesInViewer()));
    // A stored number can be out of range, for instance after being edited by hand. It is clamped
    // in memory only; the stored one stays until the setting next changes.
    scrollbackLines.load(clampScrollbackLines(loadInteger(d, Keys::scrollbackLines, scrollbackLines())));
    imageCacheMegabytes.load(
        clampImageCacheMegabytes(loadInteger(d, Keys::imageCacheMegabytes, imageCacheMegabytes())));
    showsTabList.load(loadBool(d, Keys::showsTabList, showsTabList()));
    // A missing array counts as an empty list, which resolves to all six sections in default
    // order. A stored ["profiles", "quickPaths"] gives those two, then learnedCommands, shortcuts,
    // fileTransfer and sshHosts, so a section that the stored list lacks still appears.
    sidebarSectionOrder.load(
        resolvedSidebarOrder(d.stringArray(Keys::sidebarSectionOrder).value_or(std::vector<std::string>{})));
    hiddenSidebarSections.load(loadSectionSet(d, Keys::hiddenSidebarSections));
    sidebarSectionExpansionOverrides.load(loadSectionSet(d, Keys::sidebarSectionExpansionOverrides));
    sidebarExpandedWidth.load(
        clampSidebarExpandedWidth(loadDouble(d, Keys::sidebarExpandedWidth, sidebarExpandedWidth())));
    cursorShape.load(loadChoice(d, Keys::cursorShape, cursorShape()));
    cursorBlink.load(loadBool(d, Keys::cursorBlink, cursorBlink()));
    // A stored value that is not an object leaves the map empty. Inside an object, members that
    // are not strings are skipped singly, so one bad entry does not cost the others.
    if (const Json* stored = d.object(Keys::appShortcutOverrides); stored != nullptr && stored->is_object()) {
        std::map<std::string, std::string> overrides;
        for (auto it = stored->begin(); it != stored->end(); ++it)
            if (it.value().is_string())
                overrides.emplace(it.key(), it.value().get<std::string>());
        appShortcutOverrides.load(std::move(overrides));
    }
    lineStartShortcut.load(loadString(d, Keys::lineStartShortcut, lineStartShortcut()));
    lineEndShortcut.load(loadString(d, Keys::lineEndShortcut, lineEndShortcut()));
    aiCommandActivation.load(loadChoice(d, Keys::aiCommandActivation, aiCommandActivation()));
    confirmMultilinePaste.load(loadBool(d, Keys::confirmMultilinePaste, confirmMultilinePaste()));
    confirmDangerousCommands.load(loadBool(d, Keys::confirmDangerousCommands, confirmDangerousCommands()));
    sshRemoteCommandTrackingEnabled.load(
        loadBool(d, Keys::sshRemoteCommandTrackingEnabled, sshRemoteCommandTrackingEnabled()));
    customDangerousCommandRules.load(loadString(d, Keys::customDangerousCommandRules, customDangerousCommandRules()));
    notificationsEnabled.load(loadBool(d, Keys::notificationsEnabled, notificationsEnabled()));
    // This key and the next are literals repeated in bindWriteRules(). Both places have to agree,
    // or a saved choice would not be read back.
    agentMonitoringEnabled.load(loadBool(d, "agent.monitoringEnabled", agentMonitoringEnabled()));
    notifyAgentAttention.load(loadBool(d, "notifications.agentAttention", notifyAgentAttention()));
    showInactiveTabNotificationBadges.load(
        loadBool(d, Keys::showInactiveTabNotificationBadges, showInactiveTabNotificationBadges()));
    notifyTerminalBell.load(loadBool(d, Keys::notifyTerminalBell, notifyTerminalBell()));
    notifyCommandFailures.load(loadBool(d, Keys::notifyCommandFailures, notifyCommandFailures()));
    notifyLongCommandCompletion.load(loadBool(d, Keys::notifyLongCommandCompletion, notifyLongCommandCompletion()));
    notifyProcessExits.load(loadBool(d, Keys::notifyProcessExits, notifyProcessExits()));
    longCommandNotificationThresholdSeconds.load(
        loadDouble(d, Keys::longCommandNotificationThresholdSeconds, longCommandNotificationThresholdSeconds()));
    failureNotificationMinimumDurationSeconds.load(
        loadDouble(d, Keys::failureNotificationMinimumDurationSeconds, failureNotificationMinimumDurationSeconds()));
    notificationCooldownSeconds.load(loadDouble(d, Keys::notificationCooldownSeconds, notificationCooldownSeconds()));
    includeCommandInNotifications.load(
        loadBool(d, Keys::includeCommandInNotifications, includeCommandInNotifications()));
    appleScriptInputEnabled.load(loadBool(d, Keys::appleScriptInputEnabled, appleScriptInputEnabled()));
    toolBridgeWritesEnabled.load(loadBool(d, Keys::toolBridgeWritesEnabled, toolBridgeWritesEnabled()));
    detachedPanelOpacity.load(loadDouble(d, Keys::detachedPanelOpacity, detachedPanelOpacity()));
    // The provider has to be loaded before the model and the address, because both fall back to
    // the defaults of the provider in force. In the reverse order, a stored provider without a
    // stored model would get the default model of the initial provider.
    if (const auto text = d.stringValue(Keys::aiProvider))
        if (const auto value = AIProviderKind::fromRawValue(*text))
            aiProvider.load(*value);
    aiModel.load(loadString(d, Keys::aiModel, aiProvider().defaultModel()));
    aiBaseURL.load(loadString(d, Keys::aiBaseURL, aiProvider().defaultBaseURL()));
    aiCustomProviderName.load(loadString(d, Keys::aiCustomProviderName, aiCustomProviderName()));
    aiLocalGatewayEnabled.load(loadBool(d, Keys::aiLocalGatewayEnabled, aiLocalGatewayEnabled()));
    appIcon.load(loadChoice(d, Keys::appIcon, appIcon()));
}

// The rules hold references to this object, its settings and the user defaults, so the object has
// to stay at one address while they can run. fontZoom is neither loaded nor given a rule here: a
// zoom is not saved by this class's rules and starts at 0.
void TerminalPreferences::bindWriteRules()
{
    UserDefaults& d = defaults_;
    // The key is held as a string_view and not copied, so it must point to storage that lasts, as
    // a string literal does. The rule ignores its argument and reads the value from the setting
    // itself.
    const auto plain = [&d](auto& setting, std::string_view key) {
        setting.bind([&d, &setting, key](const auto&) { d.set(key, Json(setting())); });
    };
    // Stores an enum by its text, which loadChoice reads back. Since the number is not stored,
    // reordering the cases leaves saved choices intact, but renaming a text would lose them.
    const auto choice = [&d](auto& setting, std::string_view key) {
        setting.bind([&d, &setting, key](const auto&) { d.setString(key, toString(setting())); });
    };

    skin.bind([this](const TerminalVisualSkin&) {
        defaults_.setString(Keys::skin, skin().rawValue());
        refreshActiveCustomSkin();
    });
    customSkins.bind([this](const auto&) {
        try {
            defaults_.set(Keys::customSkins, codec::encode(customSkins()));
        } catch (const std::exception&) {
            // A name that is not UTF-8 cannot be encoded: nothing is written, memory keeps the list.
        }
    });
    activeCustomSkinID.bind([this](const auto&) {
        // Having no active custom skin is stored as a missing key, so load() then leaves the
        // setting at its initial empty state.
        if (activeCustomSkinID())
            defaults_.setString(Keys::activeCustomSkinID, activeCustomSkinID()->toString());
        else
            defaults_.remove(Keys::activeCustomSkinID);
        refreshActiveCustomSkin();
    });
    plain(fontFamily, Keys::fontFamily);
    fallbackFontFamilies.bind([this](const auto&) {
        auto normalized = TerminalFontResolver::normalizeFallbackFontFamilies(fallbackFontFamilies());
        // The nested set() runs this rule again with the normalized list. Normalizing a second
        // time changes nothing, so that run passes this test and does the writing. The return is
        // needed because the outer run's list has been moved away.
        if (normalized != fallbackFontFamilies()) {
            fallbackFontFamilies.set(std::move(normalized));
            return;
        }
        defaults_.setStringArray(Keys::fallbackFontFamilies, normalized);
        // The first family is also stored by itself under a second key, as an empty text when the
        // list is empty.
        defaults_.setString(Keys::fallbackFontFamily, normalized.empty() ? std::string() : normalized.front());
    });
    plain(fontSize, Keys::fontSize);
    plain(lineHeight, Keys::lineHeight);
    plain(glassEnabled, Keys::glassEnabled);
    choice(glassMaterial, Keys::glassMaterial);
    plain(glassOpacity, Keys::glassOpacity);
    plain(windowOpacity, Keys::windowOpacity);
    plain(terminalOpacity, Keys::terminalOpacity);
    plain(tintOpacity, Keys::tintOpacity);
    plain(glow, Keys::glow);
    plain(optionAsMeta, Keys::optionAsMeta);
    plain(mouseReporting, Keys::mouseReporting);
    plain(copyOnSelect, Keys::copyOnSelect);
    plain(openWebImagesInViewer, Keys::openWebImagesInViewer);
    // Clamped settings: an out-of-range value is announced, then replaced by its clamp,
    // which alone reaches the user defaults.
    scrollbackLines.bind([this](const auto&) {
        // A clamped value is its own clamp, so the nested run takes the else branch and the
        // correction stops after one step. The rules for the image cache and the sidebar width
        // work the same way.
        const auto clamped = clampScrollbackLines(scrollbackLines());
        if (clamped != scrollbackLines())
            scrollbackLines.set(clamped);
        else
            defaults_.setInteger(Keys::scrollbackLines, clamped);
    });
    imageCacheMegabytes.bind([this](const auto&) {
        const auto clamped = clampImageCacheMegabytes(imageCacheMegabytes());
        if (clamped != imageCacheMegabytes())
            imageCacheMegabytes.set(clamped);
        else
            defaults_.setInteger(Keys::imageCacheMegabytes, clamped);
    });
    plain(showsTabList, Keys::showsTabList);
    sidebarSectionOrder.bind([this](const auto&) {
        // The way through texts lets resolvedSidebarOrder drop repeats and add missing kinds.
        // Assigning {shortcuts, shortcuts} ends as shortcuts, quickPaths, learnedCommands,
        // fileTransfer, profiles, sshHosts, and that full list is what gets written.
        auto resolved = resolvedSidebarOrder(rawTexts(sidebarSectionOrder()));
        if (resolved != sidebarSectionOrder())
            sidebarSectionOrder.set(std::move(resolved));
        else
            defaults_.setStringArray(Keys::sidebarSectionOrder, rawTexts(resolved));
    });
    hiddenSidebarSections.bind(
        [this](const auto&) { defaults_.set(Keys::hiddenSidebarSections, sortedRawTexts(hiddenSidebarSections())); });
    sidebarSectionExpansionOverrides.bind([this](const auto&) {
        defaults_.set(Keys::sidebarSectionExpansionOverrides, sortedRawTexts(sidebarSectionExpansionOverrides()));
    });
    sidebarExpandedWidth.bind([this](const auto&) {
        const auto clamped = clampSidebarExpandedWidth(sidebarExpandedWidth());
        if (clamped != sidebarExpandedWidth())
            sidebarExpandedWidth.set(clamped);
        else
            defaults_.setDouble(Keys::sidebarExpandedWidth, clamped);
    });
    choice(cursorShape, Keys::cursorShape);
    plain(cursorBlink, Keys::cursorBlink);
    appShortcutOverrides.bind(
        [this](const auto&) { defaults_.setStringMap(Keys::appShortcutOverrides, appShortcutOverrides()); });
    plain(lineStartShortcut, Keys::lineStartShortcut);
    plain(lineEndShortcut, Keys::lineEndShortcut);
    choice(aiCommandActivation, Keys::aiCommandActivation);
    plain(confirmMultilinePaste, Keys::confirmMultilinePaste);
    plain(confirmDangerousCommands, Keys::confirmDangerousCommands);
    plain(sshRemoteCommandTrackingEnabled, Keys::sshRemoteCommandTrackingEnabled);
    plain(customDangerousCommandRules, Keys::customDangerousCommandRules);
    plain(notificationsEnabled, Keys::notificationsEnabled);
    plain(agentMonitoringEnabled, "agent.monitoringEnabled");
    plain(notifyAgentAttention, "notifications.agentAttention");
    plain(showInactiveTabNotificationBadges, Keys::showInactiveTabNotificationBadges);
    plain(notifyTerminalBell, Keys::notifyTerminalBell);
    plain(notifyCommandFailures, Keys::notifyCommandFailures);
    plain(notifyLongCommandCompletion, Keys::notifyLongCommandCompletion);
    plain(notifyProcessExits, Keys::notifyProcessExits);
    plain(longCommandNotificationThresholdSeconds, Keys::longCommandNotificationThresholdSeconds);
    plain(failureNotificationMinimumDurationSeconds, Keys::failureNotificationMinimumDurationSeconds);
    plain(notificationCooldownSeconds, Keys::notificationCooldownSeconds);
    plain(includeCommandInNotifications, Keys::includeCommandInNotifications);
    plain(appleScriptInputEnabled, Keys::appleScriptInputEnabled);
    plain(toolBridgeWritesEnabled, Keys::toolBridgeWritesEnabled);
    plain(detachedPanelOpacity, Keys::detachedPanelOpacity);
    // The one rule here that uses its argument: it hands it to followProvider() and writes nothing
    // itself.
    aiProvider.bind([this](const AIProviderKind& previous) { followProvider(previous); });
    plain(aiModel, Keys::aiModel);
    // The second function judges a proposed address, and returning false refuses it.
    // checkAIBaseURL() gives a result when it objects to the address, hence the negation.
    aiBaseURL.bind([this](const auto&) { defaults_.setString(Keys::aiBaseURL, aiBaseURL()); },
                   [](const std::string& proposed) {
                       if (!checkAIBaseURL(proposed))
                           return true;
                       systemLog("Corvane refused an AI base address that would send the API key unencrypted");
                       return false;
                   });
    plain(aiCustomProviderName, Keys::aiCustomProviderName);
    plain(aiLocalGatewayEnabled, Keys::aiLocalGatewayEnabled);
    // The constructor applies the icon at startup; this rule does so for later changes, after
    // storing the choice.
    appIcon.bind([this](const auto&) {
        defaults_.setString(Keys::appIcon, toString(appIcon()));
        AppIconManager::apply(appIcon());
    });
}

std::int64_t TerminalPreferences::clampScrollbackLines(std::int64_t lines)
{
    return std::clamp(lines, minimumScrollbackLines, maximumScrollbackLines);
}

std::int64_t TerminalPreferences::clampImageCacheMegabytes(std::int64_t megabytes)
{
    return std::clamp(megabytes, minimumImageCacheMegabytes, maximumImageCacheMegabytes);
}

// std::clamp would hand a NaN back, since comparisons with it are false. The write rule would then
// find the value unequal to itself and set it again without end, so the NaN test has to come
// first. Infinite widths need no such case: they end at the nearest limit.
double TerminalPreferences::clampSidebarExpandedWidth(double width)
{
    // Not a number: the default width.
    if (std::isnan(width))
        return defaultSidebarExpandedWidth;
    return std::clamp(width, minimumSidebarExpandedWidth, maximumSidebarExpandedWidth);
}

// Hiding a section does not take it out of sidebarSectionOrder, so one that is shown again returns
// to its former place.
std::vector<SidebarSectionKind> TerminalPreferences::visibleSidebarSections() const
{
    std::vector<SidebarSectionKind> out;
    for (const auto kind : sidebarSectionOrder())
        if (!hiddenSidebarSections().contains(kind))
            out.push_back(kind);
    return out;
}

bool TerminalPreferences::isSidebarSectionVisible(SidebarSectionKind kind) const
{
    return !hiddenSidebarSections().contains(kind);
}

void TerminalPreferences::setSidebarSection(SidebarSectionKind kind, bool visible)
{
    hiddenSidebarSections.modify([&](auto& hidden) {
        if (visible)
            hidden.erase(kind);
        else
            hidden.insert(kind);
    });
}

// The override set names the sections whose state differs from their default, and != between two
// booleans acts as an exclusive or. quickPaths in the set gives true != true, so it is collapsed;
// profiles in the set gives true != false, so it is expanded.
bool TerminalPreferences::isSidebarSectionExpanded(SidebarSectionKind kind) const
{
    return sidebarSectionExpansionOverrides().contains(kind) != isExpandedByDefault(kind);
}

// Records differences from the default only: expanding profiles inserts it, and collapsing it
// again erases it. A section without an entry therefore follows isExpandedByDefault, even if that
// default changes.
void TerminalPreferences::setSidebarSectionExpanded(SidebarSectionKind kind, bool expanded)
{
    sidebarSectionExpansionOverrides.modify([&](auto& overrides) {
        if (expanded != isExpandedByDefault(kind))
            overrides.insert(kind);
        else
            overrides.erase(kind);
    });
}

// Swaps the section with a direct neighbour. Only the sign of offset counts, so 3 moves it one
// place later just as 1 does, and a move past either end does nothing. Places are counted in the
// full order, hidden sections included.
void TerminalPreferences::moveSidebarSection(SidebarSectionKind kind, int offset)
{
    if (offset == 0)
        return;
    auto order = sidebarSectionOrder();
    const auto it = std::find(order.begin(), order.end(), kind);
    if (it == order.end())
        return;
    // Signed arithmetic lets index 0 moved towards the front give -1, which the range test
    // catches; an unsigned index would wrap round.
    const auto index = static_cast<std::ptrdiff_t>(it - order.begin());
    const auto target = index + (offset > 0 ? 1 : -1);
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(order.size()))
        return;
    std::swap(order[static_cast<std::size_t>(index)], order[static_cast<std::size_t>(target)]);
    // The swap is made on a copy and set once, so the write rule sees a finished order that needs
    // no correction.
    sidebarSectionOrder.set(std::move(order));
}

std::vector<std::string> TerminalPreferences::availableFontFamilies()
{
    return TerminalFontResolver::availableFontFamilies();
}

// The sum is clamped, while fontSize and fontZoom keep their own values, so reaching a limit does
// not alter the saved size.
double TerminalPreferences::shownFontSize() const
{
    return std::clamp(fontSize() + fontZoom(), minimumShownFontSize, maximumShownFontSize);
}

// Takes the zoomed size, so zooming changes the drawn font and leaves the saved size alone. The
// faces are looked up anew on each call.
TerminalFont TerminalPreferences::resolvedFont() const
{
    return TerminalFontResolver::resolve(fontFamily(), fallbackFontFamilies(), shownFontSize());
}

} // namespace corvane

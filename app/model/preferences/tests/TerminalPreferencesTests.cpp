/*
 * Checks how the preferences load from user defaults, react to assignments and write back.
 * Missing, ill-typed or out-of-range values are replaced in memory while loading, and the file
 * stays as it was. An assignment announces the value, stores it and writes it under the setting's
 * key; settings with limits or an order to keep then assign the corrected value, which is
 * announced as well. Tests seed the file before making the preferences, because seeding drops the
 * fixture's UserDefaults object that the preferences work on.
 */
#include "app/model/preferences/tests/PreferencesFixture.h"

#include <cmath>
#include <filesystem>

using namespace corvane;
using corvane::testing::PreferencesTest;
using Json = UserDefaults::Json;
using K = TerminalPreferences::Keys;

TEST_F(PreferencesTest, emptyDefaultsGiveEveryDefaultAndWriteNothing)
{
    std::vector<AppIconChoice> applied;
    // The handler has to be in place before the preferences are made, since loading already
    // applies the icon. It captures a local variable, so it must not outlive the test; the
    // fixture's TearDown removes it.
    AppIconManager::setHandler([&](AppIconChoice choice, std::string_view) { applied.push_back(choice); });
    TerminalPreferences p(defaults());
    EXPECT_EQ(p.skin(), TerminalVisualSkin::midnight);
    EXPECT_TRUE(p.customSkins().empty());
    EXPECT_FALSE(p.activeCustomSkinID());
    EXPECT_EQ(p.fontFamily(), "SF Mono");
    EXPECT_EQ(p.fallbackFontFamilies(), (std::vector<std::string>{"PingFang SC"}));
    EXPECT_EQ(p.fontSize(), 14);
    EXPECT_EQ(p.lineHeight(), 1.08);
    EXPECT_TRUE(p.glassEnabled());
    EXPECT_EQ(p.glassMaterial(), GlassMaterial::underWindow);
    EXPECT_EQ(p.glassOpacity(), 0.72);
    EXPECT_EQ(p.windowOpacity(), 0.72);
    EXPECT_EQ(p.terminalOpacity(), 0.86);
    EXPECT_EQ(p.tintOpacity(), 0.2);
    EXPECT_EQ(p.glow(), 0.24);
    EXPECT_EQ(p.scrollbackLines(), 3000);
    EXPECT_EQ(p.imageCacheMegabytes(), 128);
    EXPECT_EQ(p.sidebarSectionOrder(),
              (std::vector<SidebarSectionKind>{SidebarSectionKind::quickPaths, SidebarSectionKind::learnedCommands,
                                               SidebarSectionKind::shortcuts, SidebarSectionKind::fileTransfer,
                                               SidebarSectionKind::profiles, SidebarSectionKind::sshHosts}));
    EXPECT_EQ(p.sidebarExpandedWidth(), 220);
    EXPECT_EQ(p.cursorShape(), TerminalCursorShape::block);
    EXPECT_EQ(p.lineStartShortcut(), "command+left");
    EXPECT_EQ(p.lineEndShortcut(), "command+right");
    EXPECT_EQ(p.aiCommandActivation(), AICommandActivation::doubleControl);
    EXPECT_FALSE(p.notifyProcessExits());
    EXPECT_FALSE(p.includeCommandInNotifications());
    EXPECT_FALSE(p.toolBridgeWritesEnabled());
    EXPECT_FALSE(p.appleScriptInputEnabled()) << "scripts type into tabs only once allowed";
    EXPECT_TRUE(p.agentMonitoringEnabled());
    EXPECT_EQ(p.longCommandNotificationThresholdSeconds(), 30);
    EXPECT_EQ(p.failureNotificationMinimumDurationSeconds(), 5);
    EXPECT_EQ(p.notificationCooldownSeconds(), 10);
    EXPECT_EQ(p.detachedPanelOpacity(), 0.5);
    EXPECT_EQ(p.aiProvider(), AIProviderKind::ostrel);
    EXPECT_EQ(p.aiModel(), "ostrel-auto-flash");
    EXPECT_EQ(p.aiBaseURL(), AIProviderKind(AIProviderKind::ostrel).defaultBaseURL());
    EXPECT_EQ(p.appIcon(), AppIconChoice::defaultTerminal);
    // Loading applies the icon exactly once, even when it is the default one.
    EXPECT_EQ(applied, std::vector<AppIconChoice>{AppIconChoice::defaultTerminal});
    // The file itself is checked because stored() returns an empty object both for a missing file
    // and for one holding an empty object.
    EXPECT_FALSE(std::filesystem::exists(home.defaultsFile())) << "loading writes nothing";
}

// Every key in the form the table gives it, read back from the file on disk.
TEST_F(PreferencesTest, everySettingIsWrittenUnderItsKeyInItsJsonForm)
{
    TerminalPreferences p(defaults());
    // This value does not show up in the expected JSON: copying a built-in skin at the end of the
    // assignments switches the skin to custom.
    p.skin.set(TerminalVisualSkin::dusk);
    p.fontFamily.set("DejaVu Sans Mono");
    p.fallbackFontFamilies.set({"Noto Sans Mono CJK SC"});
    p.fontSize.set(15.5);
    p.lineHeight.set(1.2);
    p.glassEnabled.set(false);
    p.glassMaterial.set(GlassMaterial::hudWindow);
    p.glassOpacity.set(0.5);
    p.windowOpacity.set(0.6);
    p.terminalOpacity.set(0.7);
    p.tintOpacity.set(0.1);
    p.glow.set(0.3);
    p.optionAsMeta.set(false);
    p.mouseReporting.set(false);
    p.copyOnSelect.set(false);
    p.openWebImagesInViewer.set(false);
    p.scrollbackLines.set(4000);
    p.imageCacheMegabytes.set(256);
    p.showsTabList.set(false);
    // One section is assigned but six are stored. The missing ones are appended in their default
    // order, so sshHosts is followed by quickPaths, learnedCommands and the rest.
    p.sidebarSectionOrder.set({SidebarSectionKind::sshHosts});
    p.hiddenSidebarSections.set({SidebarSectionKind::sshHosts, SidebarSectionKind::profiles});
    // Sets are written as arrays whose order does not depend on the order given here: shortcuts
    // and fileTransfer are stored as fileTransfer, shortcuts.
    p.sidebarSectionExpansionOverrides.set({SidebarSectionKind::shortcuts, SidebarSectionKind::fileTransfer});
    p.sidebarExpandedWidth.set(300.5);
    p.cursorShape.set(TerminalCursorShape::underline);
    p.cursorBlink.set(false);
    p.appShortcutOverrides.set({{"newTab", "command+char:n"}});
    p.lineStartShortcut.set("control+home");
    p.lineEndShortcut.set("control+end");
    p.aiCommandActivation.set(AICommandActivation::doubleShift);
    p.confirmMultilinePaste.set(false);
    p.confirmDangerousCommands.set(false);
    p.sshRemoteCommandTrackingEnabled.set(false);
    p.customDangerousCommandRules.set("rm -rf /");
    p.notificationsEnabled.set(false);
    p.agentMonitoringEnabled.set(false);
    p.notifyAgentAttention.set(false);
    p.showInactiveTabNotificationBadges.set(false);
    p.notifyTerminalBell.set(false);
    p.notifyCommandFailures.set(false);
    p.notifyLongCommandCompletion.set(false);
    p.notifyProcessExits.set(true);
    // A whole number assigned to a fractional setting must still be stored as a fraction, 45.0,
    // which the number-kind checks below verify.
    p.longCommandNotificationThresholdSeconds.set(45);
    p.failureNotificationMinimumDurationSeconds.set(2.5);
    p.notificationCooldownSeconds.set(20);
    p.includeCommandInNotifications.set(true);
    p.appleScriptInputEnabled.set(true);
    p.toolBridgeWritesEnabled.set(true);
    p.detachedPanelOpacity.set(0.9);
    p.aiCustomProviderName.set("Mine");
    p.aiProvider.set(AIProviderKind::openAI);
    p.aiModel.set("my-model");
    p.aiBaseURL.set("https://llm.example.com/v1");
    p.appIcon.set(AppIconChoice::owl);
    // Adds the copy to the custom skins, makes it the active one and sets the skin to custom. It
    // comes after the assignment of dusk, which would otherwise have the last word on
    // terminal.skin.
    p.copyBuiltInSkin(TerminalVisualSkin::midnight);

    const Json s = stored();
    // The two custom skin keys are left out of this table and checked separately below, as the
    // active id is not a fixed text.
    const Json expected = {
        {"terminal.skin", "custom"},
        {"terminal.fontFamily", "DejaVu Sans Mono"},
        {"terminal.fallbackFontFamilies", {"Noto Sans Mono CJK SC"}},
        {"terminal.fallbackFontFamily", "Noto Sans Mono CJK SC"},
        {"terminal.fontSize", 15.5},
        {"terminal.lineHeight", 1.2},
        {"terminal.glassEnabled", false},
        {"terminal.glassMaterial", "hudWindow"},
        {"terminal.glassOpacity", 0.5},
        {"terminal.windowOpacity", 0.6},
        {"terminal.terminalOpacity", 0.7},
        {"terminal.tintOpacity", 0.1},
        {"terminal.glow", 0.3},
        {"terminal.optionAsMeta", false},
        {"terminal.mouseReporting", false},
        {"terminal.copyOnSelect", false},
        {"terminal.openWebImagesInViewer", false},
        {"terminal.scrollbackLines", 4000},
        {"terminal.imageCacheMegabytes", 256},
        {"terminal.showsTabList", false},
        {"sidebar.sectionOrder",
         {"sshHosts", "quickPaths", "learnedCommands", "shortcuts", "fileTransfer", "profiles"}},
        {"sidebar.hiddenSections", {"profiles", "sshHosts"}},
        {"sidebar.sectionExpansionOverrides", {"fileTransfer", "shortcuts"}},
        {"terminal.sidebarExpandedWidth", 300.5},
        {"terminal.cursorShape", "underline"},
        {"terminal.cursorBlink", false},
        {"terminal.shortcuts.app", {{"newTab", "command+char:n"}}},
        {"terminal.shortcut.lineStart", "control+home"},
        {"terminal.shortcut.lineEnd", "control+end"},
        {"terminal.aiCommandActivation", "doubleShift"},
        {"terminal.confirmMultilinePaste", false},
        {"terminal.confirmDangerousCommands", false},
        {"ssh.remoteCommandTrackingEnabled", false},
        {"terminal.customDangerousCommandRules", "rm -rf /"},
        {"notifications.enabled", false},
        {"agent.monitoringEnabled", false},
        {"notifications.agentAttention", false},
        {"notifications.showInactiveTabBadges", false},
        {"notifications.terminalBell", false},
        {"notifications.commandFailures", false},
        {"notifications.longCommandCompletion", false},
        {"notifications.processExits", true},
        {"notifications.longCommandThresholdSeconds", 45.0},
        {"notifications.failureMinimumDurationSeconds", 2.5},
        {"notifications.cooldownSeconds", 20.0},
        {"notifications.includeCommand", true},
        {"applescript.inputEnabled", true},
        {"tools.writeEnabled", true},
        {"detachedPanel.opacity", 0.9},
        {"ai.provider", "openAI"},
        {"ai.model", "my-model"},
        {"ai.baseURL", "https://llm.example.com/v1"},
        {"ai.customProviderName", "Mine"},
        {"app.icon", "owl"},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // Asserted, because a const JSON object must not be indexed with a key it does not have.
        ASSERT_TRUE(s.contains(it.key())) << it.key();
        EXPECT_EQ(s[it.key()], it.value()) << it.key();
        // JSON equality treats 45 and 45.0 as equal, so the comparison above cannot notice a
        // fraction written as an integer. The kind of number is compared on its own.
        EXPECT_EQ(s[it.key()].is_number_float(), it.value().is_number_float()) << "integer or fraction: " << it.key();
        EXPECT_EQ(s[it.key()].is_number_integer(), it.value().is_number_integer()) << it.key();
    }
    // The custom skin list is the JSON array itself; the active id its upper-case UUID text.
    ASSERT_TRUE(s["terminal.customSkins"].is_array());
    ASSERT_EQ(s["terminal.customSkins"].size(), 1u);
    EXPECT_EQ(s["terminal.customSkins"][0]["name"], "Midnight Copy");
    // The value is written as a plain JSON integer, not as hex text; 1185573 is 0x121725.
    EXPECT_EQ(s["terminal.customSkins"][0]["backgroundHex"], 1185573);
    EXPECT_EQ(s["terminal.activeCustomSkinID"], p.activeCustomSkinID()->toString());
    // The two extra keys are the custom skin list and the active id. Comparing the sizes catches a
    // key that is written but has no row in the table.
    EXPECT_EQ(s.size(), expected.size() + 2);

    // And everything comes back at the next start.
    auto again = reopen();
    // Reopening replaced the UserDefaults object that p was made over, so from here on p is only
    // read for comparison and no longer assigned.
    EXPECT_EQ(again->skin(), TerminalVisualSkin::custom);
    EXPECT_EQ(again->customSkins(), p.customSkins());
    EXPECT_EQ(again->activeCustomSkinID(), p.activeCustomSkinID());
    EXPECT_EQ(again->hiddenSidebarSections(), p.hiddenSidebarSections());
    EXPECT_EQ(again->sidebarSectionOrder(), p.sidebarSectionOrder());
    EXPECT_EQ(again->sidebarExpandedWidth(), 300.5);
    EXPECT_EQ(again->appShortcutOverrides(), p.appShortcutOverrides());
    EXPECT_EQ(again->fontSize(), 15.5);
    EXPECT_EQ(again->glassMaterial(), GlassMaterial::hudWindow);
    EXPECT_EQ(again->aiModel(), "my-model");
    EXPECT_EQ(again->appIcon(), AppIconChoice::owl);
    EXPECT_EQ(again->notifyProcessExits(), true);
}

TEST_F(PreferencesTest, storedValuesOfTheWrongKindGiveDefaultsSilently)
{
    // Types have to match exactly and names are compared with their letter case. 2500.5 lies
    // within the allowed range, but a fraction is not rounded for an integer setting, so the
    // default 3000 is used.
    seed({{K::fontSize, "big"},
          {K::glassEnabled, 1},
          {K::scrollbackLines, 2500.5},
          {K::cursorShape, "Block"},
          {K::skin, "Midnight"},
          {K::glassMaterial, 5},
          {K::aiProvider, "OpenAI"},
          {K::activeCustomSkinID, "nope"},
          {K::appShortcutOverrides, {{"newTab", 5}, {"closeTab", "command+char:q"}}},
          {K::sidebarSectionOrder, {"sshHosts", 3}},
          {K::hiddenSidebarSections, {"profiles", "nope"}}});
    TerminalPreferences p(defaults());
    EXPECT_EQ(p.fontSize(), 14);
    EXPECT_TRUE(p.glassEnabled());
    EXPECT_EQ(p.scrollbackLines(), 3000);
    EXPECT_EQ(p.cursorShape(), TerminalCursorShape::block);
    EXPECT_EQ(p.skin(), TerminalVisualSkin::midnight);
    EXPECT_EQ(p.glassMaterial(), GlassMaterial::underWindow);
    EXPECT_EQ(p.aiProvider(), AIProviderKind::ostrel);
    EXPECT_FALSE(p.activeCustomSkinID());
    // A map is filtered entry by entry: the number under newTab is dropped while the valid
    // closeTab entry survives.
    EXPECT_EQ(p.appShortcutOverrides(), (std::map<std::string, std::string>{{"closeTab", "command+char:q"}}));
    EXPECT_EQ(p.sidebarSectionOrder().front(), SidebarSectionKind::quickPaths) << "a mixed array counts as empty";
    // Unlike the mixed array above, this one holds only strings, so just the unknown name is
    // skipped and profiles stays hidden.
    EXPECT_EQ(p.hiddenSidebarSections(), std::set<SidebarSectionKind>{SidebarSectionKind::profiles});
}

TEST_F(PreferencesTest, clampsOnLoadStayInMemoryUntilTheSettingIsAssigned)
{
    // The values lie below, above and below their limits, and each is moved to the nearer one: 100
    // becomes 500, 4096 becomes 512 and 10 becomes 220.
    seed({{K::scrollbackLines, 100}, {K::imageCacheMegabytes, 4096}, {K::sidebarExpandedWidth, 10.0}});
    TerminalPreferences p(defaults());
    EXPECT_EQ(p.scrollbackLines(), 500);
    EXPECT_EQ(p.imageCacheMegabytes(), 512);
    EXPECT_EQ(p.sidebarExpandedWidth(), 220);
    // The file still holds the number that was out of range; correcting it in memory is not an
    // assignment and so triggers no write.
    EXPECT_EQ(stored()[K::scrollbackLines], 100);
    p.scrollbackLines.set(600);
    EXPECT_EQ(stored()[K::scrollbackLines], 600);
}

TEST_F(PreferencesTest, outOfRangeAssignmentsAreAnnouncedThenClampedAndOnlyTheClampIsWritten)
{
    TerminalPreferences p(defaults());
    std::vector<std::int64_t> published;
    std::vector<std::int64_t> storedWhilePublished;
    // Reads the setting from inside its own notification to show which value is held at that
    // moment.
    auto c = p.scrollbackLines.changes().connect([&](const std::int64_t& v) {
        published.push_back(v);
        storedWhilePublished.push_back(p.scrollbackLines());
    });
    int willChange = 0;
    auto w = p.objectWillChange.connect([&] { ++willChange; });
    p.scrollbackLines.set(50000);
    EXPECT_EQ(published, (std::vector<std::int64_t>{50000, 20000}));
    // The clamp is a second assignment made after the first one is stored. Announcing 50000 still
    // finds the old 3000, and announcing 20000 finds 50000. Listeners therefore have to use the
    // value passed to them, not the one they read from the setting.
    EXPECT_EQ(storedWhilePublished, (std::vector<std::int64_t>{3000, 50000})) << "emitted before it is stored";
    // One signal for the raw value and one for the clamped value.
    EXPECT_EQ(willChange, 2);
    EXPECT_EQ(p.scrollbackLines(), 20000);
    EXPECT_EQ(stored()[K::scrollbackLines], 20000);

    p.scrollbackLines.set(-5);
    EXPECT_EQ(stored()[K::scrollbackLines], 500);
    p.sidebarExpandedWidth.set(219.5);
    EXPECT_EQ(stored()[K::sidebarExpandedWidth], 220.0);
    // Comparisons with NaN are false, so a clamp built on less-than and greater-than alone could
    // let it through. It has to end at the minimum width instead.
    p.sidebarExpandedWidth.set(std::nan(""));
    EXPECT_EQ(p.sidebarExpandedWidth(), 220);
    EXPECT_EQ(stored()[K::sidebarExpandedWidth], 220.0);
    p.imageCacheMegabytes.set(1000);
    EXPECT_EQ(stored()[K::imageCacheMegabytes], 512);
    // Values just past a limit. With the assignments above and the clamps on load, the ranges are
    // 32 to 512 megabytes, 500 to 20000 lines and a width of 220 to 420.
    EXPECT_EQ(TerminalPreferences::clampImageCacheMegabytes(31), 32);
    EXPECT_EQ(TerminalPreferences::clampScrollbackLines(20001), 20000);
    EXPECT_EQ(TerminalPreferences::clampSidebarExpandedWidth(420.5), 420);
}

TEST_F(PreferencesTest, everyAssignmentWritesEvenWhenNothingChanged)
{
    TerminalPreferences p(defaults());
    int writes = 0;
    auto c = defaults().changed().connect([&](const std::string& key) { writes += key == K::fontSize; });
    // 14 is already the value in memory, but only as a default. Assigning it puts the key into the
    // file, so an assignment must not be skipped because the value is equal.
    p.fontSize.set(14);
    // Changing the value in place counts as an assignment as well, even if the function leaves it
    // alone.
    p.fontSize.modify([](double& size) { size += 0; });
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(stored()[K::fontSize], 14.0);
}

TEST_F(PreferencesTest, sidebarOrderIsResolvedOnLoadAndNormalizedOnAssignment)
{
    // The unknown name and the second sshHosts are dropped, and the five sections not mentioned
    // follow in default order, so the order in use has each section exactly once.
    seed({{K::sidebarSectionOrder, {"sshHosts", "nope", "sshHosts"}}});
    TerminalPreferences p(defaults());
    using S = SidebarSectionKind;
    EXPECT_EQ(p.sidebarSectionOrder(), (std::vector<S>{S::sshHosts, S::quickPaths, S::learnedCommands, S::shortcuts,
                                                       S::fileTransfer, S::profiles}));
    std::vector<std::size_t> sizes;
    auto c = p.sidebarSectionOrder.changes().connect([&](const auto& order) { sizes.push_back(order.size()); });
    p.sidebarSectionOrder.set({S::profiles, S::shortcuts});
    // Listeners first get the two sections as assigned, then the completed list of six, so they
    // cannot rely on a full list in every notification.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 6}));
    EXPECT_EQ(stored()[K::sidebarSectionOrder],
              Json({"profiles", "shortcuts", "quickPaths", "learnedCommands", "fileTransfer", "sshHosts"}));
}

TEST_F(PreferencesTest, sidebarVisibilityExpansionAndMoves)
{
    TerminalPreferences p(defaults());
    using S = SidebarSectionKind;
    p.setSidebarSection(S::sshHosts, false);
    p.setSidebarSection(S::profiles, false);
    EXPECT_EQ(stored()[K::hiddenSidebarSections], Json({"profiles", "sshHosts"}));
    EXPECT_FALSE(p.isSidebarSectionVisible(S::profiles));
    // The visible sections are the section order without the hidden ones, six minus two, still in
    // that order.
    EXPECT_EQ(p.visibleSidebarSections(),
              (std::vector<S>{S::quickPaths, S::learnedCommands, S::shortcuts, S::fileTransfer}));
    p.setSidebarSection(S::profiles, true);
    EXPECT_EQ(stored()[K::hiddenSidebarSections], Json({"sshHosts"}));

    // The overrides hold the sections whose state differs from their own default. shortcuts starts
    // collapsed and quickPaths expanded, so opening the one and closing the other puts both into
    // the set.
    p.setSidebarSectionExpanded(S::shortcuts, true);
    p.setSidebarSectionExpanded(S::quickPaths, false);
    EXPECT_TRUE(p.isSidebarSectionExpanded(S::shortcuts));
    EXPECT_FALSE(p.isSidebarSectionExpanded(S::quickPaths));
    EXPECT_EQ(stored()[K::sidebarSectionExpansionOverrides], Json({"quickPaths", "shortcuts"}));
    // Back at its default state, quickPaths leaves the overrides; the set does not list what is
    // expanded.
    p.setSidebarSectionExpanded(S::quickPaths, true);
    EXPECT_EQ(p.sidebarSectionExpansionOverrides(), std::set<S>{S::shortcuts});
    // Never touched, so this is the section's own default.
    EXPECT_TRUE(p.isSidebarSectionExpanded(S::learnedCommands));

    int writes = 0;
    auto c = defaults().changed().connect([&](const std::string& key) { writes += key == K::sidebarSectionOrder; });
    // Moving the first section up, moving by zero and moving the last section down all change
    // nothing. Unlike a plain assignment of an equal value, they do not write either.
    p.moveSidebarSection(S::quickPaths, -1);
    p.moveSidebarSection(S::quickPaths, 0);
    p.moveSidebarSection(S::sshHosts, 1);
    EXPECT_EQ(writes, 0);
    // Only the direction of the offset counts: 5 moves quickPaths a single place, past
    // learnedCommands, and not to the end.
    p.moveSidebarSection(S::quickPaths, 5);
    EXPECT_EQ(p.sidebarSectionOrder(), (std::vector<S>{S::learnedCommands, S::quickPaths, S::shortcuts, S::fileTransfer,
                                                       S::profiles, S::sshHosts}));
    EXPECT_EQ(writes, 1);
}

TEST_F(PreferencesTest, activeCustomSkinIdNoneRemovesTheKey)
{
    TerminalPreferences p(defaults());
    p.activeCustomSkinID.set(Uuid::random());
    EXPECT_TRUE(stored().contains(K::activeCustomSkinID));
    // No active skin is expressed by the absence of the key, not by a null or an empty text.
    p.activeCustomSkinID.set(std::nullopt);
    EXPECT_FALSE(stored().contains(K::activeCustomSkinID));
}

TEST_F(PreferencesTest, customSkinWithAnUnknownIdHasNoActiveSkin)
{
    // The id is well formed, but no custom skin list is seeded, so it matches nothing.
    seed({{K::skin, "custom"}, {K::activeCustomSkinID, Uuid::random().toString()}});
    TerminalPreferences p(defaults());
    EXPECT_EQ(p.skin(), TerminalVisualSkin::custom);
    // The active custom skin is state shared by the whole process. The fixture clears it before
    // and after each test, so a skin left by another test cannot show up here.
    EXPECT_FALSE(CustomTerminalSkinStore::active());
    // With no active custom skin to draw on, the custom skin still has to deliver a filled-in
    // spec.
    EXPECT_EQ(TerminalVisualSkin(TerminalVisualSkin::custom).spec().symbolName, "moon.stars");
}

TEST_F(PreferencesTest, appIconIsAppliedAfterItIsWritten)
{
    TerminalPreferences p(defaults());
    std::vector<std::string> applied;
    // Installed after the preferences are made, so the icon applied while loading is not recorded
    // and only the assignment below counts.
    AppIconManager::setHandler([&](AppIconChoice, std::string_view asset) {
        applied.emplace_back(asset);
        // Runs inside the handler and reads the file from disk, so it fails if the icon is applied
        // before the new value is written.
        EXPECT_EQ(stored()[K::appIcon], "fox");
    });
    p.appIcon.set(AppIconChoice::fox);
    EXPECT_EQ(applied, std::vector<std::string>{"AppIconFox"});
}

TEST(AppearanceTypes, rawTextsTitlesAndMaterials)
{
    EXPECT_EQ(fromString<GlassMaterial>("hudWindow"), GlassMaterial::hudWindow);
    // The raw text has to match in letter case too, and an unknown or empty text gives no value
    // instead of a default; choosing the default is left to the caller.
    EXPECT_FALSE(fromString<GlassMaterial>("HudWindow"));
    EXPECT_FALSE(fromString<GlassMaterial>(""));
    EXPECT_EQ(fromString<TerminalCursorShape>("block"), TerminalCursorShape::block);
    EXPECT_FALSE(fromString<TerminalCursorShape>("Block"));
    EXPECT_EQ(visualEffectMaterial(GlassMaterial::fullScreen), 15);
    EXPECT_EQ(visualEffectMaterial(GlassMaterial::underWindow), 21);
    EXPECT_EQ(visualEffectMaterial(GlassMaterial::menu), 5);
    EXPECT_EQ(titleKey(GlassMaterial::sidebar), "glass.material.sidebar");
    EXPECT_EQ(titleKey(TerminalCursorShape::bar), "cursor.shape.bar");
    // titleKey gives a lookup key made of a prefix and the raw text, while title gives the text to
    // show.
    EXPECT_EQ(title(TerminalCursorShape::underline), "Underline");
}

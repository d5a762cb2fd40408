/*
 * Checks who owns which keyboard shortcut. An app action answers with its stored override if it
 * has one, else with its built-in default, and an empty text means no shortcut. App actions and
 * the two line-navigation bindings draw on the same key texts, so binding through setAppShortcut
 * or setLineShortcut clears the former holder in either group. The tests bind over empty defaults,
 * then compare the effective shortcuts with the JSON on disk.
 */
#include "app/model/preferences/tests/PreferencesFixture.h"

using namespace corvane;
using corvane::testing::PreferencesTest;
using Json = UserDefaults::Json;
using K = TerminalPreferences::Keys;
using Act = TerminalAppShortcutAction;
using Line = TerminalLineNavigationAction;

TEST_F(PreferencesTest, effectiveShortcutsAreOverridesElseBuiltInDefaults)
{
    TerminalPreferences p(defaults());
    EXPECT_EQ(p.appShortcut(Act::newTab), "command+char:t");
    EXPECT_EQ(p.appShortcut(Act::nextTab), "shift+command+char:]");
    // The empty text is stored as an override of its own. Dropping the entry instead would bring
    // the default command+char:w back.
    p.setAppShortcut("", Act::closeTab);
    EXPECT_EQ(p.appShortcut(Act::closeTab), "") << "an empty override removes the shortcut";
    EXPECT_EQ(stored()[K::appShortcutOverrides], Json({{"closeTab", ""}}));
    EXPECT_EQ(p.lineStartShortcut(), "command+left") << "an empty binding clears nothing else";
}

TEST_F(PreferencesTest, bindingAnActionTakesItsShortcutFromEveryOtherAction)
{
    TerminalPreferences p(defaults());
    p.setAppShortcut("command+char:t", Act::searchCommands);
    EXPECT_EQ(p.appShortcut(Act::newTab), "");
    EXPECT_EQ(p.appShortcut(Act::searchCommands), "command+char:t");
    // newTab held its keys only by default, so losing them has to be recorded as an empty
    // override; with no entry the lookup would return command+char:t again.
    EXPECT_EQ(stored()[K::appShortcutOverrides], Json({{"newTab", ""}, {"searchCommands", "command+char:t"}}));

    // This text is the default of lineStart, which gives it up although it is stored under a key
    // of its own, outside the overrides.
    p.setAppShortcut("command+left", Act::newTab);
    EXPECT_EQ(p.lineStartShortcut(), "");
    EXPECT_EQ(p.lineEndShortcut(), "command+right");
    EXPECT_EQ(stored()[K::lineStartShortcut], "");

    // A taken shortcut does not come back when the other action is rebound.
    p.setAppShortcut("command+char:y", Act::searchCommands);
    EXPECT_EQ(p.appShortcut(Act::newTab), "command+left");
    EXPECT_EQ(p.appShortcut(Act::closeTab), "command+char:w");

    // Same keys in another spelling are another text.
    p.setAppShortcut("Command+Char:W", Act::nextTab);
    EXPECT_EQ(p.appShortcut(Act::closeTab), "command+char:w");
}

TEST_F(PreferencesTest, lineShortcutsTakeTheirKeysFromEverythingElse)
{
    TerminalPreferences p(defaults());
    p.setLineShortcut("command+left", Line::lineEnd);
    EXPECT_EQ(p.lineStartShortcut(), "");
    EXPECT_EQ(p.lineEndShortcut(), "command+left");

    int overrideWrites = 0;
    auto c = defaults().changed().connect(
        [&](const std::string& key) { overrideWrites += key == K::appShortcutOverrides; });
    p.setLineShortcut("control+a", Line::lineStart);
    // Nobody held control+a, so only the line shortcut's own key is written.
    EXPECT_EQ(overrideWrites, 0) << "no action lost its shortcut, so the overrides are not written";
    EXPECT_FALSE(stored().contains(K::appShortcutOverrides));

    p.setLineShortcut("command+char:w", Line::lineStart);
    EXPECT_EQ(p.appShortcut(Act::closeTab), "");
    EXPECT_EQ(overrideWrites, 1);
    EXPECT_EQ(p.lineStartShortcut(), "command+char:w");

    p.setLineShortcut("", Line::lineEnd);
    EXPECT_EQ(p.lineEndShortcut(), "");
    EXPECT_EQ(p.lineStartShortcut(), "command+char:w");
    EXPECT_EQ(stored()[K::lineEndShortcut], "");
}

TEST_F(PreferencesTest, restoringDefaultsClearsCollidingLineShortcutsAndTheActivation)
{
    TerminalPreferences p(defaults());
    p.setAppShortcut("command+char:k", Act::commandPalette);
    // These keys are a built-in default that returns with the restore, so the line shortcut has to
    // yield to it, while control+e collides with nothing and stays.
    p.lineStartShortcut.set("shift+command+char:p");
    p.lineEndShortcut.set("control+e");
    p.aiCommandActivation.set(AICommandActivation::disabled);
    p.restoreDefaultShortcuts();
    for (const auto action :
         {Act::newTab, Act::closeTab, Act::commandPalette, Act::searchCommands, Act::previousTab, Act::nextTab})
        EXPECT_EQ(p.appShortcut(action), defaultShortcut(action));
    EXPECT_EQ(p.lineStartShortcut(), "");
    EXPECT_EQ(p.lineEndShortcut(), "control+e") << "not returned to command+right";
    EXPECT_EQ(p.aiCommandActivation(), AICommandActivation::doubleControl);
    const Json s = stored();
    EXPECT_EQ(s[K::appShortcutOverrides], Json::object());
    EXPECT_EQ(s[K::lineStartShortcut], "");
    EXPECT_EQ(s[K::aiCommandActivation], "doubleControl");
}

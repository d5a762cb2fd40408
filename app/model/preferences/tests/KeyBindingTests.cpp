/*
 * Tests the text form of key bindings and how it relates to key presses on Linux. Bindings are
 * parsed into a canonical form, shown to the user, matched against events, and built from events
 * in the other direction. The helpers create events and reduce a parse result to one comparable
 * string. Because Command is pressed as Ctrl+Shift, several different bindings can answer to the
 * same press, and that shapes many of the expected results. The last test covers the order and
 * decoding of the sidebar sections.
 */
#include "app/model/preferences/TerminalKeyBinding.h"
#include "app/model/preferences/SidebarSectionKind.h"
#include "runtime-core/codec/JsonCodec.h"

#include <gtest/gtest.h>

#include <map>

using namespace corvane;
using B = TerminalKeyBinding;
using Act = TerminalAppShortcutAction;

namespace {

std::string canonical(std::string_view text)
{
    const auto b = B::parse(text);
    return b ? B::storageText(*b) : "<none>";
}

// An event for a key that types text: it has characters but no name, and the meta key is not held.
TerminalKeyEvent key(std::string characters, bool ctrl = false, bool shift = false, bool alt = false)
{
    return {std::nullopt, std::move(characters), ctrl, shift, alt, false};
}

// An event for a key known by its name, such as an arrow; its characters stay empty.
TerminalKeyEvent named(std::string name, bool ctrl = false, bool shift = false, bool alt = false)
{
    return {std::move(name), {}, ctrl, shift, alt, false};
}

} // namespace

// The canonical order is control, option, shift, command, then the key, whatever order was typed.
// Letters become lower case, and repeated or empty parts are dropped, so "command++char:t" is
// still valid. The plus key is spelled "plus" because the sign separates the parts.
TEST(KeyBinding, parsesToCanonicalStorageForms)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"shift+command+char:p", "shift+command+char:p"},
        {"command+shift+char:p", "shift+command+char:p"},
        {"SHIFT+COMMAND+CHAR:P", "shift+command+char:p"},
        {"command+shift+option+control+left", "control+option+shift+command+left"},
        {"command+command+char:t", "command+char:t"},
        {"command++char:t", "command+char:t"},
        {"+command+char:t+", "command+char:t"},
        {"home", "home"},
        {"shift+end", "shift+end"},
        {"command+plus", "command+plus"},
        {"option+char:\u00e9", "option+char:\u00e9"},
        {"command+char:E\u0301", "command+char:e\u0301"},
        {"left", "<none>"},
        {"shift+left", "<none>"},
        {"char:p", "<none>"},
        {"shift+char:p", "<none>"},
        {"command+char:", "<none>"},
        {"command+char:ab", "<none>"},
        {"command+escape", "<none>"},
        {"command+tab", "<none>"},
        {"command+f1", "<none>"},
        {"super+char:p", "<none>"},
        {" command+char:p", "<none>"},
        {"", "<none>"},
        {"+", "<none>"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(canonical(text), expected) << text;
}

TEST(KeyBinding, displayAndKeyEquivalents)
{
    // Each row holds the stored text, the text shown to the user and the bare key without
    // modifiers. A letter is shown in upper case but stays lower case as the bare key, and "plus"
    // turns into the sign itself in both.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"shift+command+char:p", "\u21E7\u2318P", "p"},
        {"command+left", "\u2318\u2190", "left"},
        {"control+option+shift+command+left", "\u2303\u2325\u21E7\u2318\u2190", "left"},
        {"command+plus", "\u2318+", "+"},
        {"option+pagedown", "\u2325Page Down", "pagedown"},
        {"home", "Home", "home"},
        {"shift+command+char:[", "\u21E7\u2318[", "["},
    };
    for (const auto& [text, display, equivalent] : cases) {
        const auto b = B::parse(text);
        ASSERT_TRUE(b) << text;
        EXPECT_EQ(B::displayText(*b), display) << text;
        EXPECT_EQ(B::keyEquivalent(*b), equivalent) << text;
    }
}

TEST(KeyBinding, reservedSetHoldsTheFixedShortcutsButNoDefault)
{
    for (const auto action :
         {Act::newTab, Act::closeTab, Act::commandPalette, Act::searchCommands, Act::previousTab, Act::nextTab})
        EXPECT_FALSE(B::isReserved(*B::parse(defaultBindingText(action)))) << defaultBindingText(action);
    // The modifiers appear in different orders here; parsing evens them out before the set is
    // searched.
    for (const auto* text : {"command+char:n", "option+command+char:s", "command+option+char:o", "command+char:q",
                             "shift+command+char:z", "command+char:1", "command+char:9"})
        EXPECT_TRUE(B::isReserved(*B::parse(text))) << text;
    // Digits 1 and 9 are in the set above, 0 is not.
    EXPECT_FALSE(B::isReserved(*B::parse("command+char:0")));
}

// Command is Ctrl+Shift on Linux, so the Linux key press decides the match.
TEST(KeyBinding, matchesLinuxKeyPresses)
{
    struct Case {
        std::string binding;
        TerminalKeyEvent event;
        bool matches;
    };
    // Shift is already part of Command here, so "shift+command+char:p" and "command+char:p" both
    // expect Ctrl+Shift+P. Shift also changes the typed character, which is why "{" must match "["
    // and "!" must match "1". Modifiers have to agree exactly: a missing Shift or an extra Alt
    // breaks a Command binding, and an extra Shift breaks a Control one.
    const std::vector<Case> cases{
        {"command+char:t", key("t", true, true), true},
        {"command+char:t", key("T", true, true), true},
        {"command+char:t", key("t", true), false},
        {"command+char:t", key("t", true, true, true), false},
        {"shift+command+char:p", key("P", true, true), true},
        {"shift+command+char:[", key("{", true, true), true},
        {"shift+command+char:]", key("]", true, true), true},
        {"command+char:1", key("!", true, true), true},
        {"command+plus", key("+", true, true), true},
        {"control+char:a", key("a", true), true},
        {"control+char:a", key("a", true, true), false},
        {"option+char:x", key("x", false, false, true), true},
        {"command+left", named("left", true, true), true},
        {"command+left", named("left", true), false},
        {"home", named("home"), true},
        {"home", named("home", false, true), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(B::matches(*B::parse(c.binding), c.event), c.matches) << c.binding << " / " << c.event.characters;
    auto withSuper = key("t", true, true);
    withSuper.meta = true;
    EXPECT_FALSE(B::matches(*B::parse("command+char:t"), withSuper));
}

TEST(KeyBinding, eventsSpellBindingsOnlyWithAModifierOtherThanShift)
{
    // In this direction Ctrl+Shift spells plain command, as the press cannot tell whether shift
    // was meant too. Shifted characters go back to their base key, so "}" with Alt held gives
    // "option+command+char:]". Ordinary typing, with or without Shift, spells no binding. Control
    // characters and more than one visible character are refused even with modifiers.
    const std::vector<std::pair<TerminalKeyEvent, std::string>> cases{
        {key("p", true, true), "command+char:p"},
        {key("!", true, true), "command+char:1"},
        {key("}", true, true, true), "option+command+char:]"},
        {key("k", true), "control+char:k"},
        {key("k", false, false, true), "option+char:k"},
        {named("home"), "home"},
        {named("end", false, true), "shift+end"},
        {named("right", true, true), "command+right"},
        {key("a"), "<none>"},
        {key("A", false, true), "<none>"},
        {named("left"), "<none>"},
        {named("escape", true, true), "<none>"},
        {key("\u00c9", true, true), "command+char:\u00e9"},
        {key("E\u0301", true, true), "command+char:e\u0301"},
        {key("ab", true, true), "<none>"},
        {key("e\u0301x", true, true), "<none>"},
        {key("\x1b", true, true), "<none>"},
        {key("\xef\x9c\x80", true, true), "<none>"}, // U+F700, a function-key character
    };
    for (const auto& [event, expected] : cases) {
        const auto b = B::fromEvent(event);
        EXPECT_EQ(b ? B::storageText(*b) : "<none>", expected) << event.characters;
    }
}

TEST(KeyBinding, actionMatchingSkipsUnparseableTextsAndPrefersEarlierCases)
{
    // The text for nextTab cannot be parsed, and it must be skipped without ending the search for
    // the other actions.
    std::map<Act, std::string> texts{{Act::nextTab, "command+bogus"}, {Act::previousTab, "command+char:j"}};
    // `texts` is captured by reference, so the change further down is seen without a new lookup.
    const auto lookup = [&](Act a) { return texts.contains(a) ? texts[a] : std::string(defaultBindingText(a)); };
    EXPECT_EQ(matchingAppShortcut(key("j", true, true), lookup), Act::previousTab);
    EXPECT_EQ(matchingAppShortcut(key("t", true, true), lookup), Act::newTab);
    // Both newTab, through its default, and searchCommands now answer to this press; newTab wins
    // because it comes first among the cases.
    texts[Act::searchCommands] = "command+char:t";
    EXPECT_EQ(matchingAppShortcut(key("t", true, true), lookup), Act::newTab);
    EXPECT_EQ(matchingAppShortcut(key("q", true, true), lookup), std::nullopt);

    EXPECT_EQ(matchingLineNavigation(named("left", true, true), "command+left", "command+right"),
              TerminalLineNavigationAction::lineStart);
    EXPECT_EQ(matchingLineNavigation(named("right", true, true), "", "command+right"),
              TerminalLineNavigationAction::lineEnd);
    // An empty text switches the line shortcut off; it does not fall back to the default
    // command+left.
    EXPECT_EQ(matchingLineNavigation(named("left", true, true), "", "command+right"), std::nullopt);
    // These are the bytes of Ctrl+A and Ctrl+E, which readline and similar line editors take as
    // start and end of line.
    EXPECT_EQ(lineNavigationBytes(TerminalLineNavigationAction::lineStart), "\x01");
    EXPECT_EQ(lineNavigationBytes(TerminalLineNavigationAction::lineEnd), "\x05");
    EXPECT_EQ(B::defaultLineStart(), *B::parse("command+left"));
    EXPECT_EQ(titleKey(Act::commandPalette), "command_palette.title");
}

TEST(SidebarSectionKinds, columnsOrderAndDecoding)
{
    using S = SidebarSectionKind;
    EXPECT_EQ(defaultSidebarOrder(), (std::vector<S>{S::quickPaths, S::learnedCommands, S::shortcuts, S::fileTransfer,
                                                     S::profiles, S::sshHosts}));
    EXPECT_EQ(titleKey(S::fileTransfer), "file_transfer.section");
    EXPECT_EQ(systemImage(S::fileTransfer), "arrow.up.arrow.down.square");
    EXPECT_EQ(systemImage(S::sshHosts), "network");
    EXPECT_EQ(resolvedSidebarOrder({}), defaultSidebarOrder());
    // Known names keep their stored order, the second "sshHosts" is dropped, and "QuickPaths" and
    // the empty name are unknown and ignored. The four sections not mentioned follow in their
    // default order, so a stored list from before a section existed still shows it.
    EXPECT_EQ(
        resolvedSidebarOrder({"sshHosts", "quickPaths", "sshHosts", "QuickPaths", ""}),
        (std::vector<S>{S::sshHosts, S::quickPaths, S::learnedCommands, S::shortcuts, S::fileTransfer, S::profiles}));
    EXPECT_EQ(fromString<S>("quick_path"), std::nullopt);
    EXPECT_EQ(codec::decode<S>(Json("profiles")), S::profiles);
    // Decoding throws on an unknown name, whereas fromString reports it with an empty result; both
    // are case-sensitive.
    EXPECT_THROW((void)codec::decode<S>(Json("Profiles")), JsonDecodeError);
    EXPECT_EQ(codec::encode(S::sshHosts), Json("sshHosts"));
}

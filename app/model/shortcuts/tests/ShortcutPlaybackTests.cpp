#include "app/model/shortcuts/TerminalShortcutPlayback.h"

#include "common/LoopMainQueue.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Kind = TerminalShortcutPlaybackDecision::Kind;
using Origin = TerminalShortcutPlaybackOrigin;
using Denial = TerminalShortcutAutomationDenial;
using Error = TerminalShortcutPlaybackError;

TerminalShortcut make(bool events, bool protectedInput, bool automation, bool authentication)
{
    TerminalShortcut s;
    s.id = Uuid::random();
    s.title = "Deploy";
    if (events)
        s.events = {TerminalShortcutEvent(Uuid::random(), 0, "ls\r", false, std::nullopt, {})};
    s.hasProtectedInput = protectedInput;
    s.allowsAutomationPlayback = automation;
    s.requiresUserAuthentication = authentication;
    return s;
}

TEST(ShortcutPlaybackPolicy, DecisionsForUserAndAutomation)
{
    const struct {
        const char* name;
        TerminalShortcut shortcut;
        TerminalShortcutPlaybackDecision user;
        TerminalShortcutPlaybackDecision automation;
    } cases[] = {
        {"no events, protected",
         make(false, true, true, false),
         {Kind::deny, Denial::notPlayable},
         {Kind::deny, Denial::notPlayable}},
        {"protected input", make(true, true, true, false), {Kind::play, {}}, {Kind::deny, Denial::protectedInput}},
        {"automation off", make(true, false, false, false), {Kind::play, {}}, {Kind::deny, Denial::automationDisabled}},
        {"plain", make(true, false, true, false), {Kind::play, {}}, {Kind::play, {}}},
        {"needs confirmation", make(true, false, true, true), {Kind::authenticate, {}}, {Kind::authenticate, {}}},
        {"protected and confirmation",
         make(true, true, true, true),
         {Kind::authenticate, {}},
         {Kind::deny, Denial::protectedInput}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalShortcutPlayback::decision(c.shortcut, Origin::user), c.user) << c.name;
        EXPECT_EQ(TerminalShortcutPlayback::decision(c.shortcut, Origin::automation), c.automation) << c.name;
    }
}

TEST(ShortcutPlaybackPolicy, RefusalsAndPlaysCompleteAtOnceConfirmationFailsClosedLater)
{
    LoopMainQueue main;
    const struct {
        TerminalShortcut shortcut;
        std::optional<Error> expected;
    } immediate[] = {
        {make(false, false, true, false), Error::notPlayable},
        {make(true, true, true, false), Error::protectedInput},
        {make(true, false, false, false), Error::automationDisabled},
        {make(true, false, true, false), std::nullopt},
    };
    for (const auto& c : immediate) {
        bool called = false;
        TerminalShortcutPlayback::authorize(c.shortcut, Origin::automation, 45, main, [&](std::optional<Error> e) {
            called = true;
            EXPECT_EQ(e, c.expected);
        });
        EXPECT_TRUE(called);
    }
    // No way of confirming the user is installed: the answer comes later, and it is a refusal.
    std::optional<std::optional<Error>> confirmed;
    TerminalShortcutPlayback::authorize(make(true, false, true, true), Origin::automation, 45, main,
                                        [&](std::optional<Error> e) { confirmed = e; });
    EXPECT_FALSE(confirmed.has_value());
    main.runUntil([&] { return confirmed.has_value(); }, 5);
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(*confirmed, Error::authenticationUnavailable);
}

TEST(ShortcutPlaybackPolicy, ErrorKeysAndScriptNumbers)
{
    EXPECT_STREQ(localizationKey(Error::protectedInput), "applescript.error.shortcut_protected");
    EXPECT_STREQ(localizationKey(Error::authenticationUnavailable), "shortcut.auth.error.unavailable");
    EXPECT_EQ(scriptErrorNumber(Error::notPlayable), -31007);
    EXPECT_EQ(scriptErrorNumber(Error::protectedInput), -31007);
    EXPECT_EQ(scriptErrorNumber(Error::automationDisabled), -31011);
    EXPECT_EQ(scriptErrorNumber(Error::authenticationTimedOut), -31012);
    EXPECT_NE(localizedDescription(Error::authenticationBusy), "shortcut.auth.error.busy");
}

} // namespace
} // namespace corvane

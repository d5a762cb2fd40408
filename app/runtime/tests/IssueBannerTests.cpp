/*
 * Checks which banner a session's state produces, what its single action does, and how refused
 * input is turned into an issue. The banner is built once on a fake session and queried again
 * after the fake's fields change, so content() has to follow the subject's present state.
 * performAction() goes the other way, through the subject's setters, callback or reconnect call,
 * and its effect is read back from the same fields.
 */
#include "app/runtime/TerminalRuntimeIssueBanner.h"

#include <gtest/gtest.h>

using namespace corvane;
using Issue = TerminalRuntimePresentationIssue;
using Action = TerminalRuntimeIssueBanner::Action;

namespace {

struct Session final : TerminalRuntimeIssueSubject {
    std::optional<Issue> issue;
    bool reopened = false;
    std::function<void()> newLocal;
    int reconnects = 0;

    std::optional<Issue> runtimeConnectionIssue() const override { return issue; }
    void setRuntimeConnectionIssue(std::optional<Issue> i) override { issue = i; }
    bool runtimeSessionWasReopened() const override { return reopened; }
    void setRuntimeSessionWasReopened(bool r) override { reopened = r; }
    std::function<void()> onNewLocalTerminal() const override { return newLocal; }
    // Counts calls and leaves issue alone, so a test sees the request itself and no recovery.
    void reconnectRuntime() override { ++reconnects; }
};

} // namespace

TEST(IssueBanner, showsTheIssueBeforeTheReopenedNoticeWithOneActionEach)
{
    Session session;
    TerminalRuntimeIssueBanner banner(session);
    EXPECT_FALSE(banner.content()) << "no issue: no banner at all";

    // With both set, the issue is shown first. Its action clears issue but leaves reopened set, so
    // the next content() shows the notice and a second action clears that.
    session.reopened = true;
    session.issue = Issue::outputGap;
    ASSERT_TRUE(banner.content());
    EXPECT_EQ(banner.content()->messageKey, "runtime.issue.outputGap");
    banner.performAction();
    EXPECT_FALSE(session.issue);
    ASSERT_TRUE(banner.content());
    EXPECT_EQ(banner.content()->issue, Issue::sessionReopened);
    banner.performAction();
    EXPECT_FALSE(session.reopened);
    EXPECT_FALSE(banner.content());

    // connecting has no button title because it is shown as progress; the other rows pair a button
    // with an action.
    const std::tuple<Issue, Action, std::optional<std::string>> table[] = {
        {Issue::connecting, Action::progress, std::nullopt},
        {Issue::disconnected, Action::reconnect, "runtime.reconnect"},
        {Issue::sessionEnded, Action::newLocalTerminal, "runtime.new_local_terminal"},
        {Issue::inputRejected, Action::dismiss, "runtime.dismiss"},
        {Issue::inputTooLarge, Action::dismiss, "runtime.dismiss"},
    };
    for (const auto& [issue, action, title] : table) {
        session.issue = issue;
        ASSERT_TRUE(banner.content());
        EXPECT_EQ(banner.content()->action, action);
        EXPECT_EQ(banner.content()->buttonTitleKey, title);
    }

    session.issue = Issue::sessionEnded;
    EXPECT_FALSE(banner.content()->enabled) << "no new-local-terminal callback";
    int opened = 0;
    // The same issue becomes actionable once a callback exists, without building a new banner.
    session.newLocal = [&] { ++opened; };
    EXPECT_TRUE(banner.content()->enabled);
    banner.performAction();
    EXPECT_EQ(opened, 1);
    session.issue = Issue::disconnected;
    banner.performAction();
    EXPECT_EQ(session.reconnects, 1);
}

TEST(IssueBanner, refusedInputIsTooLargeOnlyWhileConnected)
{
    using namespace TerminalRuntimePresentationIssues;
    // 70000 bytes is over the size limit and 65536 is not, so the latter is reported as a plain
    // rejection. When disconnected, the size no longer matters: the same 70000 bytes give
    // disconnected.
    EXPECT_EQ(forRejectedInput(true, 70000), Issue::inputTooLarge);
    EXPECT_EQ(forRejectedInput(false, 70000), Issue::disconnected);
    EXPECT_EQ(forRejectedInput(true, 65536), Issue::inputRejected);
    EXPECT_EQ(toString(Issue::sessionEnded), "sessionEnded");
    EXPECT_EQ(fromString<Issue>("outputGap"), Issue::outputGap);
    EXPECT_EQ(fromString<Issue>("nope"), std::nullopt);
}

/*
 * Checks the recovery banner in two ways: bound to a flag through makeRecoveryIssueBanner, and
 * built directly with a dismiss callback. In the bound case the flag is the only state: setting it
 * shows the banner, and a click on dismiss clears it, which hides the banner again. Both tests
 * need the offscreen application before they create a widget.
 */
#include "app/model/L10n.h"
#include "app/ui/banner/RuntimeRecoveryIssueBanner.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace corvane;
using namespace corvane::ui;

TEST(RecoveryIssueBanner, showsAndHidesWithTheFlagAndDismissClearsIt)
{
    corvane::testing::offscreenApplication();
    Signal<> willChange;
    Setting<bool> issue(willChange, false);
    // Declared after the flag, so the canvas and its banner are destroyed first and the binding
    // ends while the setting still exists.
    QWidget canvas;
    auto* layout = new QVBoxLayout(&canvas);
    auto* banner = makeRecoveryIssueBanner(issue, &canvas);
    layout->addWidget(banner);
    canvas.show();
    EXPECT_FALSE(banner->isVisible());

    // No events are drained before the check, so the banner has to follow the flag inside set().
    issue.set(true);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("title"))->text().toStdString(),
              L10n::string("runtime.workspace.recovery_issue.title"));
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("detail"))->text().toStdString(),
              L10n::string("runtime.workspace.recovery_issue.detail"));

    auto* dismiss = banner->findChild<QPushButton*>(QStringLiteral("dismiss"));
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->text().toStdString(), L10n::string("runtime.dismiss"));
    dismiss->click();
    EXPECT_FALSE(issue());
    EXPECT_FALSE(banner->isVisible());

    // Stays away until the next failure sets the flag again.
    issue.set(false);
    // Dismiss has already cleared the flag, so this was false set over false and must not bring
    // the banner back.
    EXPECT_FALSE(banner->isVisible());
    issue.set(true);
    EXPECT_TRUE(banner->isVisible());
}

TEST(RecoveryIssueBanner, longTextsWrapInsideTheCard)
{
    corvane::testing::offscreenApplication();
    int dismissed = 0;
    RuntimeRecoveryIssueBanner banner([&] { ++dismissed; });
    banner.resize(1000, 200);
    banner.show();
    corvane::testing::drainEvents();
    EXPECT_LE(banner.width(), RuntimeRecoveryIssueBanner::maximumWidth);
    EXPECT_TRUE(banner.findChild<QLabel*>(QStringLiteral("detail"))->wordWrap());
    banner.findChild<QPushButton*>(QStringLiteral("dismiss"))->click();
    EXPECT_EQ(dismissed, 1);

    // The binding ends with the banner.
    Signal<> willChange;
    // The flag is true from the start, so the binding has to read it once at creation and not wait
    // for a change.
    Setting<bool> issue(willChange, true);
    {
        auto* bound = makeRecoveryIssueBanner(issue);
        EXPECT_FALSE(bound->isHidden());
        delete bound;
    }
    // No expectation follows: the test is that neither change reaches the deleted widget.
    issue.set(false);
    issue.set(true);
}

// The SSH profile editor sheet on the offscreen platform: it opens with the host's settings,
// Save waits for a host and hands over what the controls say, the favourite mark and history
// survive, and the environment switch asks for confirmation on production.

#include "app/ui/ssh/SSHProfileEditorSheet.h"
#include "app/ui/ssh/tests/SSHViewTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Drives the sheet through its own widgets, found by settings key, and compares what the save
// callback receives with what was typed or stored. Each test keeps `saved` outside the sheet and
// lets the callback fill it, so an empty value means that nothing was handed over. `control` casts
// to the widget type the test expects; a wrong key or type is reported with the key, but the null
// pointer is still returned.
template <class W>
W* control(SSHProfileEditorSheet& sheet, const char* key)
{
    auto* w = qobject_cast<W*>(sheet.control(key));
    EXPECT_NE(w, nullptr) << key;
    return w;
}

TEST(SSHProfileEditorSheet, aNewHostIsSavedOnlyWithAHostAndCarriesWhatWasTyped)
{
    offscreenApplication();
    std::optional<SSHConnectionProfile> saved;
    int cancelled = 0;
    SSHConnectionProfile fresh;
    SSHProfileEditorSheet sheet(
        fresh, [&] { ++cancelled; }, [&](const SSHConnectionProfile& p) { saved = p; });
    sheet.show();
    EXPECT_EQ(sheet.size(), QSize(560, 600));
    EXPECT_EQ(control<QLineEdit>(sheet, "ssh.port")->text(), "22");
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    // Clicking a disabled button emits no signal, so the callback must not have run.
    sheet.saveButton()->click();
    EXPECT_FALSE(saved);

    // The spaces matter: the host reaches the callback as typed, `" web1 "`, not trimmed.
    control<QLineEdit>(sheet, "ssh.host")->setText(" web1 ");
    // The comma separates tags and a space does not, so this gives `blue team` and `db`.
    control<QLineEdit>(sheet, "ssh.tags")->setText("blue team, db");
    // The brackets keep the colons of the IPv6 address apart from the port, which gives `fe80::1`
    // and 2222.
    control<QPlainTextEdit>(sheet, "ssh.jumps")->setPlainText("bastion|ops@[fe80::1]:2222|~/.ssh/id_gw");
    control<QCheckBox>(sheet, "ssh.reconnect.enabled")->setChecked(false);
    EXPECT_FALSE(control<QLineEdit>(sheet, "ssh.reconnect.attempts")->isEnabled());
    // Text can still be set on a disabled field. "abc" is no number, and the saved profile is
    // expected to hold 3 attempts.
    control<QLineEdit>(sheet, "ssh.reconnect.attempts")->setText("abc");
    ASSERT_TRUE(sheet.saveButton()->isEnabled());
    photograph(sheet, "ssh-profile-editor");
    // Everything fits the sheet's width: nothing scrolls sideways.
    for (auto* label : sheet.findChildren<QLabel*>()) {
        if (label->isVisible() && label->wordWrap()) {
            EXPECT_LE(label->mapTo(&sheet, QPoint(label->width(), 0)).x(), sheet.width())
                << label->text().toStdString();
        }
    }
    sheet.saveButton()->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->host, " web1 ");
    EXPECT_EQ(saved->tags, (std::vector<std::string>{"blue team", "db"}));
    ASSERT_EQ(saved->jumpHosts.size(), 1u);
    EXPECT_EQ(saved->jumpHosts[0].host, "fe80::1");
    EXPECT_EQ(saved->jumpHosts[0].port, 2222);
    EXPECT_FALSE(saved->automaticReconnectEnabled);
    EXPECT_EQ(saved->automaticReconnectAttempts, 3);
    // Saving came first, so a count of 1 also shows that it did not run the cancel callback.
    qobject_cast<QPushButton*>(sheet.findChild<QPushButton*>("action.cancel"))->click();
    EXPECT_EQ(cancelled, 1);
}

TEST(SSHProfileEditorSheet, anEditedFavouriteKeepsItsMarkHistoryAndConfirmationRule)
{
    offscreenApplication();
    SSHConnectionProfile stored;
    stored.host = "db.example";
    stored.isFavorite = true;
    stored.lastConnectedAt = Date::fromUnixSeconds(1'700'000'000);
    stored.connectionOpenCount = 9;
    std::optional<SSHConnectionProfile> saved;
    SSHProfileEditorSheet sheet(
        stored, [] {}, [&](const SSHConnectionProfile& p) { saved = p; });
    // `value(0)` gives null for an empty list, which lets the assertion below report it.
    auto* environments = sheet.findChildren<QButtonGroup*>().value(0);
    ASSERT_NE(environments, nullptr);
    // The group's button ids are the enum's values.
    environments->button(static_cast<int>(TerminalEnvironmentKind::production))->click();
    // Read before saving, so the policy is seen to follow the switch itself.
    EXPECT_EQ(sheet.form().safetyPolicy, SSHSafetyConfirmationPolicy::forceConfirm);
    sheet.saveButton()->click();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->isFavorite);
    EXPECT_EQ(saved->lastConnectedAt, stored.lastConnectedAt);
    EXPECT_EQ(saved->connectionOpenCount, 9);
    EXPECT_EQ(saved->environment, TerminalEnvironmentKind::production);
    EXPECT_EQ(saved->safetyPolicy, SSHSafetyConfirmationPolicy::forceConfirm);

    // 600 gives 520, but 400 more gives just 160 more: the height does not simply stay 80 below
    // its argument.
    EXPECT_EQ(SSHProfileEditorSheet::sheetHeight(600), 520);
    EXPECT_EQ(SSHProfileEditorSheet::sheetHeight(1000), 680);
}

} // namespace

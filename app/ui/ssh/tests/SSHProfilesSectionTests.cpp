// The sidebar's SSH host list on the offscreen platform, over a real store and workspace: the
// empty state, search, tags and groups, the rows with their marks, badges and menu, connecting,
// and the three sheets the menu opens.

#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/model/L10n.h"
#include "app/ui/sidebar/ElidedLabel.h"
#include "app/ui/sidebar/EnvironmentBadge.h"
#include "app/ui/sidebar/SidebarSection.h"
#include "app/ui/ssh/SSHConfigPreviewSheet.h"
#include "app/ui/ssh/SSHProfileEditorSheet.h"
#include "app/ui/ssh/SSHProfilesSection.h"
#include "app/ui/ssh/SSHRouteDiagnosticPlanSheet.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/ssh/tests/SSHViewTestSupport.h"
#include "app/ui/tests/WindowWorkspaceTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Runs the host list over one store and one workspace that belong to the fixture and so outlive
// the section a test holds. A test fills the store, builds the section, acts through widgets found
// by object name, and calls `settle` before it reads the result. Rows are looked up again after a
// change instead of being kept, since the list may have been rebuilt. `rows` leaves out hidden
// ones, and `rowNames` and `row` build on it, so a folded or filtered host counts as absent.
class SSHProfilesSectionTest : public WindowWorkspaceTest {
protected:
    SSHProfilesSectionTest()
    {
        // The folder is made first, then the variable is set with overwrite on, so a value from
        // the developer's own session does not win over the test's home.
        std::filesystem::create_directories(home.root() / "run");
        ::setenv("XDG_RUNTIME_DIR", (home.root() / "run").c_str(), 1);
    }

    // The caller owns the section. Hosts added to the store before this call are there when the
    // list is first built; the section is expanded, shown and settled, so the visibility checks
    // that follow see a finished layout.
    std::unique_ptr<SSHProfilesSection> section()
    {
        auto s = std::make_unique<SSHProfilesSection>(tabs_, store_, preferences.skin(), &preferences);
        s->resize(300, 600);
        s->section()->setExpanded(true);
        s->show();
        settle();
        return s;
    }

    // `isVisibleTo` asks about hiding between the row and `s`, not whether the window itself is on
    // screen. The order is that of the object tree, which the tests compare with the expected
    // order of the list.
    static std::vector<QFrame*> rows(QWidget& s)
    {
        std::vector<QFrame*> out;
        for (auto* row : s.findChildren<QFrame*>(QStringLiteral("sshHostRow")))
            if (row->isVisibleTo(&s))
                out.push_back(row);
        return out;
    }

    // Takes the full text and not the cut one, so the names compare equal at any width.
    static std::vector<QString> rowNames(QWidget& s)
    {
        std::vector<QString> out;
        for (auto* row : rows(s))
            out.push_back(row->findChild<ElidedLabel*>(QStringLiteral("displayName"))->fullText());
        return out;
    }

    // Matches by profile id, so hosts with equal names stay apart. A host whose row is hidden
    // gives null, just like an unknown one.
    static QFrame* row(QWidget& s, const SSHConnectionProfile& p)
    {
        for (auto* r : rows(s))
            if (r->property("profileId").toString() == QString::fromStdString(p.id.toString()))
                return r;
        return nullptr;
    }

    // Returns a copy of what was stored. Changes a test makes to it reach the store through
    // another `upsert`, which replaces the entry with the same id instead of adding a second one.
    SSHConnectionProfile add(std::string name, std::string address, std::string group = {})
    {
        SSHConnectionProfile p;
        p.name = std::move(name);
        p.host = std::move(address);
        p.groupName = std::move(group);
        store_.upsert(p);
        return p;
    }

    std::shared_ptr<TerminalWorkspace> tabs_ = workspace();
    SSHConnectionStore store_{defaults};
};

using Names = std::vector<QString>;

// Goes from an empty store through a failed import to the first saved host, so both buttons of the
// empty state are used.
TEST_F(SSHProfilesSectionTest, anEmptyListInvitesToAddOrImport)
{
    auto s = section();
    EXPECT_TRUE(s->findChild<QLabel*>(QStringLiteral("sshEmpty"))->isVisible());
    EXPECT_FALSE(s->findChild<QWidget*>(QStringLiteral("sshSearchBar"))->isVisible());
    EXPECT_FALSE(s->findChild<QLabel*>(QStringLiteral("sshStatus"))->isVisible());
    // The test has put no SSH configuration into its home, so the import is expected to fail and
    // say so.
    s->findChild<QPushButton*>(QStringLiteral("ssh.import"))->click();
    settle();
    auto* status = s->findChild<QLabel*>(QStringLiteral("sshStatus"));
    EXPECT_TRUE(status->isVisible());
    // Formatting the message with an empty detail leaves its fixed start. Comparing that start
    // holds in any language and whatever reason follows it.
    EXPECT_TRUE(status->text().startsWith(QString::fromStdString(L10n::format("ssh.import.failed", {std::string()}))))
        << status->text().toStdString();

    s->findChild<QPushButton*>(QStringLiteral("ssh.add"))->click();
    settle();
    // The cast gives null both when no sheet is open and when it is of another type, so one
    // assertion covers the two.
    auto* editor = dynamic_cast<SSHProfileEditorSheet*>(s->editorSheet());
    ASSERT_TRUE(editor);
    qobject_cast<QLineEdit*>(editor->control("ssh.host"))->setText("web1");
    editor->saveButton()->click();
    settle();
    EXPECT_FALSE(s->editorSheet());
    ASSERT_EQ(store_.profiles().size(), 1u);
    // The host was saved without a name, so its row falls back to the address.
    EXPECT_EQ(rowNames(*s), (Names{"web1"}));
    EXPECT_FALSE(s->findChild<QLabel*>(QStringLiteral("sshEmpty"))->isVisible());
}

// Three hosts make three groups: `db` is a favourite that also belongs to Team, `web` is in Team
// and `cache` has no group. The steps fold, search and filter them in turn, and each filter is
// lifted before the next begins.
TEST_F(SSHProfilesSectionTest, searchTagsAndGroupsDecideWhichRowsShow)
{
    auto web = add("web", "web1.example.com", "Team");
    web.tags = {"ops"};
    store_.upsert(web);
    auto db = add("db", "db.internal", "Team");
    db.isFavorite = true;
    store_.upsert(db);
    add("cache", "cache.internal");
    auto s = section();
    photograph(*s, "ssh-host-list");
    // Favorites, the team, then the ungrouped hosts; a header over each group.
    EXPECT_EQ(rowNames(*s), (Names{"db", "web", "cache"}));
    // The object name ends in the group's key, as in `sshGroupHeader-group:Team`, so an anchored
    // pattern finds all headers whatever their groups.
    const auto headers = s->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^sshGroupHeader-")));
    EXPECT_EQ(headers.size(), 3);
    auto* team = s->findChild<QPushButton*>(QStringLiteral("sshGroupHeader-group:Team"));
    ASSERT_TRUE(team);
    // Two hosts carry the group name Team, but the favourite `db` is listed under the favourites
    // instead, which leaves 1.
    EXPECT_EQ(team->findChild<QLabel*>(QStringLiteral("groupCount"))->text(), "1");
    EXPECT_TRUE(s->findChild<QToolButton*>(QStringLiteral("sshCollapseAll"))->isVisibleTo(s.get()));

    // Folding Team hides `web` alone. `db` stays, although its group name is Team, because its row
    // is in the favourites.
    team->click();
    settle();
    EXPECT_EQ(rowNames(*s), (Names{"db", "cache"}));
    s->findChild<QToolButton*>(QStringLiteral("sshExpandAll"))->click();
    settle();
    EXPECT_EQ(rowNames(*s), (Names{"db", "web", "cache"}));

    // Two words: both must match; one group left, so no header and no fold buttons.
    auto* search = s->findChild<QLineEdit*>(QStringLiteral("sshSearchField"));
    // Case is ignored, and the words may match in any order of appearance. `db.internal` has the
    // first word but not "ca"; `cache.internal` has both; `web` has neither.
    search->setText(QStringLiteral("INTERNAL ca"));
    settle();
    EXPECT_EQ(rowNames(*s), (Names{"cache"}));
    EXPECT_TRUE(s->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^sshGroupHeader-"))).isEmpty());
    EXPECT_FALSE(s->findChild<QToolButton*>(QStringLiteral("sshCollapseAll"))->isVisibleTo(s.get()));
    search->setText(QStringLiteral("nothing"));
    settle();
    EXPECT_TRUE(rowNames(*s).empty());
    EXPECT_TRUE(s->findChild<QLabel*>(QStringLiteral("sshSearchEmpty"))->isVisibleTo(s.get()));
    EXPECT_TRUE(s->findChild<QPushButton*>(QStringLiteral("sshTagChip-ops"))) << "chips of hidden hosts stay";
    // The button must empty the field as well as lift the filter, or the text and the rows would
    // disagree.
    s->findChild<QToolButton*>(QStringLiteral("sshClearSearch"))->click();
    settle();
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(rowNames(*s).size(), 3u);

    // `web` is the one host tagged `ops`, so the chip narrows three rows to one.
    s->findChild<QPushButton*>(QStringLiteral("sshTagChip-ops"))->click();
    settle();
    EXPECT_EQ(rowNames(*s), (Names{"web"}));
    // The chip is found again by name, as the click may have replaced the button with a new one.
    EXPECT_TRUE(s->findChild<QPushButton*>(QStringLiteral("sshTagChip-ops"))->isChecked());
    // This chip lifts the tag filter, and the checks return to the full three rows.
    s->findChild<QPushButton*>(QStringLiteral("sshTagChip-all"))->click();
    settle();
    EXPECT_EQ(rowNames(*s).size(), 3u);
}

// `web` is given something for each mark and badge, while `plain` has just a recent connection.
// Comparing the two shows what a row adds and what it leaves out.
TEST_F(SSHProfilesSectionTest, aRowShowsItsMarksBadgesAndConnectsOnAClick)
{
    auto web = add("web", "web1");
    web.user = "deploy";
    web.tags = {"ops", "db"};
    web.isFavorite = true;
    web.lastConnectedAt = Date::now();
    // The key path lies in the test's own home and does not exist. Together with the forwarded
    // agent below it gives the row the findings behind its two health badges.
    web.identityFiles = {(home.root() / "no-such-key").string()};
    web.extraOptions = {"ForwardAgent yes"};
    web.portForwards = {SSHPortForward{
        .kind = SSHPortForwardKind::local, .bindPort = 8080, .destinationHost = "db", .destinationPort = 5432}};
    web.jumpHosts = {SSHJumpHost{.host = "gw"}};
    web.environment = TerminalEnvironmentKind::staging;
    store_.upsert(web);
    auto plain = add("plain", "p1");
    plain.lastConnectedAt = Date::now();
    store_.upsert(plain);
    auto s = section();

    auto* r = row(*s, web);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("routeSymbol"))->property("symbolName").toString(),
              "point.3.connected.trianglepath.dotted");
    EXPECT_TRUE(r->findChild<QLabel*>(QStringLiteral("favoriteMark")));
    EXPECT_FALSE(r->findChild<QLabel*>(QStringLiteral("recentMark"))) << "a favourite never shows the clock";
    // The tags were stored as `ops`, `db`; the row shows them sorted.
    EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("tags"))->text(), "#db #ops");
    EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("destination"))->toolTip(), "deploy@web1");
    const auto badges = r->findChild<QWidget*>(QStringLiteral("healthBadges"))->findChildren<QLabel*>();
    ASSERT_EQ(badges.size(), 2);
    EXPECT_EQ(badges[0]->property("symbolName").toString(), "checklist.unchecked");
    EXPECT_EQ(badges[1]->property("symbolName").toString(), "exclamationmark.triangle.fill");
    // Both badges explain the host's health with one shared text, so it does not matter which one
    // the pointer rests on.
    EXPECT_EQ(badges[0]->toolTip(), badges[1]->toolTip());
    auto* forwards = r->findChild<QWidget*>(QStringLiteral("portForwardBadge"))->findChild<QLabel*>();
    ASSERT_TRUE(forwards);
    // The badge carries its number as a property, so the check does not depend on how the number
    // is drawn.
    EXPECT_EQ(forwards->property("count").toLongLong(), 1);
    auto* environment = dynamic_cast<EnvironmentBadge*>(r->findChild<QLabel*>(QStringLiteral("environmentBadge")));
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->environment(), TerminalEnvironmentKind::staging);
    // Index 1 is `web`, although it was added before `plain`. The order of the store matters here,
    // and a change to it would compare the wrong host.
    EXPECT_EQ(r->toolTip().toStdString(),
              SSHProfilesSectionModel::hostRowTooltip(store_.profiles()[1], healthSummary(store_.profiles()[1])));

    auto* p = row(*s, plain);
    EXPECT_TRUE(p->findChild<QLabel*>(QStringLiteral("recentMark")));
    EXPECT_FALSE(p->findChild<QLabel*>(QStringLiteral("tags")));
    // The two badge containers exist in a plain row too and are merely hidden, whereas the tags
    // label above is not created at all. That is why these lines ask for visibility and that one
    // for the child.
    EXPECT_FALSE(p->findChild<QWidget*>(QStringLiteral("healthBadges"))->isVisibleTo(p));
    EXPECT_FALSE(p->findChild<QWidget*>(QStringLiteral("portForwardBadge"))->isVisibleTo(p));
    photograph(*s, "ssh-host-rows");

    // Counting the tabs first keeps the check independent of how many the workspace starts with.
    const auto before = tabs_->tabs().size();
    p->findChild<QPushButton*>(QStringLiteral("sshConnect"))->click();
    settle();
    ASSERT_EQ(tabs_->tabs().size(), before + 1);
    EXPECT_TRUE(tabs_->tabs().back()->launchConfiguration.isSSH());
    EXPECT_EQ(tabs_->selectedID(), tabs_->tabs().back()->id);
    // Looked up by id, so the check holds even if connecting moves the host within the store.
    const auto stored = std::find_if(store_.profiles().begin(), store_.profiles().end(),
                                     [&](const auto& x) { return x.id == plain.id; });
    // Connecting from the row must also record the opening in the store: the count goes from 0 to
    // 1.
    EXPECT_EQ(stored->connectionOpenCount, 1);
}

// In a sidebar of its default width a row with every badge keeps its name readable: the
// badges give way, and come back when there is room.
TEST_F(SSHProfilesSectionTest, aNarrowRowKeepsTheNameAndLetsTheBadgesGo)
{
    // A long name and address, with findings, a forward and an environment, so that the row has
    // more to show than a narrow sidebar can hold.
    auto web = add("build-runner-west", "ci-runner-07.build.example.internal");
    web.user = "deploy";
    web.isFavorite = true;
    web.identityFiles = {(home.root() / "no-such-key").string()};
    web.extraOptions = {"ForwardAgent yes"};
    web.portForwards = {SSHPortForward{
        .kind = SSHPortForwardKind::local, .bindPort = 8080, .destinationHost = "db", .destinationPort = 5432}};
    web.environment = TerminalEnvironmentKind::production;
    store_.upsert(web);
    auto s = section();
    // Finds the row again on every call, because a resize may rebuild the list and leave an older
    // pointer dangling.
    const auto badge = [&](const char* name) {
        return row(*s, web)->findChild<QWidget*>(QString::fromUtf8(name))->isVisibleTo(row(*s, web));
    };
    const auto name = [&] { return row(*s, web)->findChild<ElidedLabel*>(QStringLiteral("displayName")); };
    const QFontMetrics metrics(name()->font());
    // Measured in the label's own font, so the widths below fit whatever font the platform
    // supplies.
    const int fullName = metrics.horizontalAdvance(name()->fullText());

    const int defaultWidth = static_cast<int>(TerminalPreferences::defaultSidebarExpandedWidth) - 16;
    for (const int width : {defaultWidth, 160}) {
        s->resize(width, 600);
        settle();
        // The name must keep room for eight average characters, or its full width if that is less;
        // without the minimum a short name could never pass.
        EXPECT_GE(name()->width(), std::min(fullName, metrics.averageCharWidth() * 8)) << width;
        // At both widths the forward badge is checked alone; the test makes no claim here about
        // the other two.
        EXPECT_FALSE(badge("portForwardBadge")) << width;
        photograph(*s, ("ssh-host-row-" + std::to_string(width)).c_str());
    }
    s->resize(420, 600);
    settle();
    // With 420 to fill, all three badges must be back and the name must still be shown in full.
    // This catches a row that hides badges but never restores them.
    EXPECT_TRUE(badge("healthBadges") && badge("portForwardBadge") && badge("environmentBadge"));
    EXPECT_GE(name()->width(), fullName);
    photograph(*s, "ssh-host-row-420");
}

TEST_F(SSHProfilesSectionTest, theRowMenuHoldsEveryActionInItsOrder)
{
    auto forwarded = add("fwd", "f1");
    // One forward of each kind, since the submenu treats them differently: local can be opened,
    // dynamic can be copied, and remote listens on the other machine and gets no entry.
    forwarded.portForwards = {
        SSHPortForward{
            .kind = SSHPortForwardKind::local, .bindPort = 8080, .destinationHost = "db", .destinationPort = 5432},
        SSHPortForward{.kind = SSHPortForwardKind::dynamic, .bindPort = 1080},
        SSHPortForward{.kind = SSHPortForwardKind::remote,
                       .bindPort = 9000,
                       .destinationHost = "localhost",
                       .destinationPort = 3000}};
    forwarded.lastConnectedAt = Date::now();
    store_.upsert(forwarded);
    const auto plain = add("plain", "p1");
    auto s = section();

    const auto itemNames = [](QMenu* menu) {
        std::vector<std::string> out;
        for (auto* a : menu->actions())
            out.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
        return out;
    };
    // With no parent given, the menu belongs to the test, and the smart pointer deletes it.
    std::unique_ptr<QMenu> menu(s->hostRowMenu(forwarded, nullptr));
    EXPECT_EQ(itemNames(menu.get()), (std::vector<std::string>{"favorite", "clearRecent", "edit", "copyConfiguration",
                                                               "copySSHCommand", "configPreview", "copyPortForwards",
                                                               "portForwardEntries", "diagnosticPlan", "-", "delete"}));
    auto* entries = menu->findChild<QMenu*>(QStringLiteral("portForwardEntries"));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->actions().size(), 2) << "a remote forward has no address here";
    EXPECT_EQ(entries->actions()[0]->property("symbolName").toString(), "safari");
    EXPECT_EQ(entries->actions()[1]->property("symbolName").toString(), "doc.on.doc");
    // The dynamic forward on port 1080 is offered as a SOCKS address on this machine.
    entries->actions()[1]->trigger();
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "socks5://localhost:1080");

    // A host without forwards or a past connection, to show which entries vanish and which stay.
    std::unique_ptr<QMenu> bare(s->hostRowMenu(plain, nullptr));
    const auto names = itemNames(bare.get());
    EXPECT_EQ(std::count(names.begin(), names.end(), "clearRecent"), 0) << "never connected";
    for (auto* a : bare->actions()) {
        // Entries about forwards are disabled and not removed, so the menu keeps its shape;
        // clearing the recent mark is the one left out.
        if (a->objectName() == "copyPortForwards" || a->objectName() == "portForwardEntries") {
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        }
        if (a->objectName() == "favorite") {
            EXPECT_EQ(a->property("symbolName").toString(), "star");
        }
    }

    // Favourite and delete act on the store at once.
    bare->actions()[0]->trigger();
    settle();
    // The first action is the favourite one, as the order checked above shows.
    EXPECT_TRUE(std::any_of(store_.profiles().begin(), store_.profiles().end(),
                            [&](const auto& x) { return x.id == plain.id && x.isFavorite; }));
    // This menu was built before the host became a favourite, and its delete action must still
    // find the same host. `fwd` is left alone in the store.
    for (auto* a : bare->actions())
        if (a->objectName() == "delete")
            a->trigger();
    settle();
    EXPECT_EQ(store_.profiles().size(), 1u);
    EXPECT_EQ(rowNames(*s), (Names{"fwd"}));
}

// One menu built at the start opens all the sheets in turn. Each is closed in a different way or
// by a different sheet's control, and its accessor must then give null before the next is opened.
TEST_F(SSHProfilesSectionTest, theMenuOpensEachSheetAndItsCloseClearsIt)
{
    const auto p = add("web", "web1");
    auto s = section();
    std::unique_ptr<QMenu> menu(s->hostRowMenu(p, nullptr));
    // An unknown name triggers nothing, which the assertion after each call would report. Settling
    // gives the sheet time to appear.
    const auto trigger = [&](const char* name) {
        for (auto* a : menu->actions())
            if (a->objectName() == name)
                a->trigger();
        settle();
    };
    trigger("configPreview");
    ASSERT_TRUE(s->configPreviewSheet());
    EXPECT_TRUE(s->configPreviewSheet()->isVisible());
    s->configPreviewSheet()->reject();
    settle();
    EXPECT_FALSE(s->configPreviewSheet());
    // The model must forget the profile as well, or it would still ask for a sheet that is no
    // longer there.
    EXPECT_FALSE(s->model().configPreviewProfile());

    trigger("diagnosticPlan");
    ASSERT_TRUE(s->diagnosticSheet());
    s->diagnosticSheet()->findChild<QPushButton*>(QStringLiteral("close"))->click();
    settle();
    EXPECT_FALSE(s->diagnosticSheet());

    trigger("edit");
    auto* editor = dynamic_cast<SSHProfileEditorSheet*>(s->editorSheet());
    ASSERT_TRUE(editor);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor->control("ssh.host"))->text(), "web1");
    // Rejecting takes the cancel path, so the store must still hold the profile as it was added.
    editor->reject();
    settle();
    EXPECT_FALSE(s->editorSheet());
    EXPECT_EQ(store_.profiles()[0].name, "web") << "cancelling stores nothing";

    trigger("copyConfiguration");
    // The clipboard must match the materializer's own text for the same profile, so the expected
    // text is not spelled out a second time here.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), SSHConfigMaterializer::copyableConfigText(p));
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("sshStatus"))->text().toStdString(),
              L10n::format("ssh.copy_config.copied", {std::string("web")}));
}

} // namespace
